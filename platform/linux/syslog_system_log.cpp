/*
 * Sends log lines to syslog and the event sink, and standard output lines to the sink alone.
 */
#include "platform/linux/syslog_system_log.h"

#include <syslog.h>

namespace vardle::linux_source {

SyslogSystemLog::SyslogSystemLog(EventSink& events) : events_(events) {
    openlog("vardleCore", LOG_PID, LOG_USER);
}

void SyslogSystemLog::log(const std::string& line) {
    // The fixed format keeps a % in the line from being taken as a conversion.
    syslog(LOG_NOTICE, "%s", line.c_str());
    events_.event("log", Json::Object{{"text", line}});
}

void EventStandardOutput::puts(const std::string& line) {
    events_.event("stdout", Json::Object{{"text", line}});
}

}  // namespace vardle::linux_source
