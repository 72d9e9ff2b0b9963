// The device registry's class names and property keys that a source on one side and a sampler
// on the other must spell alike. Written once here, a misspelling fails to compile instead of
// reading as a registry without that device ("no battery", never idle, no sensor).
#pragma once

namespace vardle::registry {

// Classes and names of services.
inline constexpr const char* kSmartBatteryClass = "AppleSmartBattery";
inline constexpr const char* kPowerUnitSourceClass = "IOPMUPowerSource";
inline constexpr const char* kRootDomainName = "IOPMrootDomain";
inline constexpr const char* kBluetoothInputName = "IOAppleBluetoothHIDDriver";
inline constexpr const char* kHIDSystemClass = "IOHIDSystem";
inline constexpr const char* kSensorClass = "IOHWSensor";

// A smart battery's properties.
inline constexpr const char* kCurrentCapacity = "CurrentCapacity";
inline constexpr const char* kMaxCapacity = "MaxCapacity";
inline constexpr const char* kDesignCapacity = "DesignCapacity";
inline constexpr const char* kCycleCount = "CycleCount";
inline constexpr const char* kVoltage = "Voltage";
inline constexpr const char* kFullyCharged = "FullyCharged";
inline constexpr const char* kExternalConnected = "ExternalConnected";
inline constexpr const char* kIsCharging = "IsCharging";
inline constexpr const char* kAvgTimeToEmpty = "AvgTimeToEmpty";
inline constexpr const char* kAvgTimeToFull = "AvgTimeToFull";

// A wireless mouse's or keyboard's.
inline constexpr const char* kClassOfDevice = "ClassOfDevice";
inline constexpr const char* kBatteryPercent = "BatteryPercent";

// The session's idle time.
inline constexpr const char* kHIDIdleTime = "HIDIdleTime";

// A sensor's, and the values of its type.
inline constexpr const char* kSensorType = "type";
inline constexpr const char* kSensorLocation = "location";
inline constexpr const char* kSensorCurrentValue = "current-value";
// Ours, beside the system's: the reading's decimal figure and its chip's and sensor's names,
// which the metrics show.
inline constexpr const char* kSensorValue = "value";
inline constexpr const char* kSensorChip = "chip";
inline constexpr const char* kSensorName = "sensor";
inline constexpr const char* kTemperatureSensor = "temperature";
inline constexpr const char* kFanSensor = "fanspeed";

}  // namespace vardle::registry
