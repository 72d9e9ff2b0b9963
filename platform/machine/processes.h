// The process-status tool and process facts of a described machine.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/processes.h"

namespace vardle {

// "processes": {"pid": 4242, "delay": 0.5, "output": {"r": "...", "m": "..."},
// "applications": {"301": "Web Browser"}}: the tool's output per sort letter (or one text for
// every letter), delivered after the delay on the machine's clock; "available": false makes
// the tool fail to start.
class MachineProcesses : public Processes {
  public:
    explicit MachineProcesses(DescribedMachine& m) : m_(m) {}
    uint64_t startProcessList(char sortLetter, std::function<void(std::string)> done) override {
        const Json& p = m_.description()["processes"];
        bool available = p["available"].asBool(true);
        std::string letter(1, sortLetter);
        m_.record("spawn", Json::Object{{"tool", "ps"}, {"sort", letter}, {"started", available}});
        if (!available) return 0;
        const Json& output = p["output"];
        std::string text = output.isString() ? output.asString() : output[letter].asString();
        return m_.schedule(p["delay"].asDouble(0.5),
                           [done = std::move(done), text] { done(text); });
    }
    void cancel(uint64_t request) override { m_.cancel(request); }
    int64_t ownPid() override { return m_.description().at({"processes", "pid"}).asInt(4242); }
    std::optional<std::string> applicationName(int64_t pid) override {
        const Json& name = m_.description().at({"processes", "applications"})[std::to_string(pid)];
        if (!name.isString()) return std::nullopt;
        return name.asString();
    }
    // "commands": {"PID": "full command line"}.
    std::optional<std::string> commandLine(int64_t pid) override {
        const Json& line = m_.description().at({"processes", "commands"})[std::to_string(pid)];
        if (!line.isString()) return std::nullopt;
        return line.asString();
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
