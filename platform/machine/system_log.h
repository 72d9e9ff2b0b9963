// The system log and standard output of a described machine, as events.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/system_log.h"

namespace vardle {

class MachineSystemLog : public SystemLog {
  public:
    explicit MachineSystemLog(DescribedMachine& m) : m_(m) {}
    void log(const std::string& line) override { m_.record("log", Json::Object{{"text", line}}); }

  private:
    DescribedMachine& m_;
};

class MachineStandardOutput : public StandardOutput {
  public:
    explicit MachineStandardOutput(DescribedMachine& m) : m_(m) {}
    void puts(const std::string& line) override {
        m_.record("stdout", Json::Object{{"text", line}});
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
