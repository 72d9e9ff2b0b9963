// Threshold alerts: the page's four thresholds checked against the samplers, one notification
// per threshold crossed, and what a click on one of them does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/notification_bridge.h"
#include "platform/script_value.h"

namespace vardle {

class vardleCore;

// The thresholds as the page passes them: load average, free megabytes, degrees Celsius and
// battery percent; 0 or below switches a check off.
void checkGrowlUpdates(vardleCore& core, const ScriptValue& load, const ScriptValue& memory,
                       const ScriptValue& temperature, const ScriptValue& battery);
// What the battery check reads after a successful refresh.
struct BatteryReading {
    float percent = 0;
    int32_t seconds = 0;  // time remaining
    int32_t status = 0;   // 1: discharging
};

// The temperature check once the sensors have read the processor's temperature in Celsius.
void temperatureAlert(vardleCore& core, float threshold, float celsius);
// The battery check once the battery was read.
void batteryAlert(vardleCore& core, int32_t threshold, const BatteryReading& reading);

// Posts one notification of an alert type (1 to 5; above 5 as 1; 0 and below the plain
// "vardle2" notification) with the page's message and the type's extra value.
void postGrowlNotify(vardleCore& core, const std::string& message, int16_t type,
                     const ScriptValue& extra);
// The service can be used: the module loaded, and the service is installed and running.
bool growlPresents(vardleCore& core);
NotificationRegistration registrationDictionaryForGrowl(vardleCore& core);
// Shows the view of the click context in the page and brings the widget layer forward.
void growlNotificationWasClicked(vardleCore& core, int64_t clickContext);

}  // namespace vardle
