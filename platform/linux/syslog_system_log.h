// Diagnostic lines to syslog, and standard output, each also as an event.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/system_log.h"

namespace vardle::linux_source {

class SyslogSystemLog : public SystemLog {
  public:
    explicit SyslogSystemLog(EventSink& events);
    void log(const std::string& line) override;

  private:
    EventSink& events_;
};

class EventStandardOutput : public StandardOutput {
  public:
    explicit EventStandardOutput(EventSink& events) : events_(events) {}
    void puts(const std::string& line) override;

  private:
    EventSink& events_;
};

}  // namespace vardle::linux_source
