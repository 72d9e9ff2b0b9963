// System power events: sleep announcements and wake.
#pragma once

#include <cstdint>
#include <functional>

namespace vardle {

enum class PowerMessage : uint32_t {
    CanSystemSleep = 0xE0000270,
    SystemWillSleep = 0xE0000280,
    SystemWillNotSleep = 0xE0000290,
    SystemWillPowerOn = 0xE0000320,
    SystemHasPoweredOn = 0xE0000300,
};

class PowerEvents {
  public:
    virtual ~PowerEvents() = default;
    using Callback = std::function<void(uint32_t message, intptr_t argument)>;

    // The connection to the power manager; 0 when it can't be made. One per process is
    // enough: every registration and acknowledgement goes through it.
    virtual uint32_t openConnection() = 0;
    virtual void closeConnection(uint32_t connection) = 0;
    // A notifier that delivers the messages to callback once attached; 0 on failure.
    virtual uint64_t registerNotifier(uint32_t connection, Callback callback) = 0;
    virtual void attach(uint64_t notifier) = 0;
    virtual void detach(uint64_t notifier) = 0;
    virtual void deregister(uint64_t notifier) = 0;
    // Lets a sleep announced with this argument go ahead.
    virtual void allowPowerChange(uint32_t connection, intptr_t argument) = 0;
};

}  // namespace vardle
