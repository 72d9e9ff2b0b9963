// System power events: sleep announcements and wake.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace vardle {

enum class PowerMessage : uint32_t {
    CanSystemSleep = 0xE0000270,
    SystemWillSleep = 0xE0000280,
    SystemWillNotSleep = 0xE0000290,
    SystemWillPowerOn = 0xE0000320,
    SystemHasPoweredOn = 0xE0000300,
};

// The power manager as the core uses it: one connection, notifiers that receive the messages
// once attached to the main loop, and the acknowledgement of a sleep. A source supplies the
// connection and the acknowledgement; the notifier table is the same for every source.
class PowerEvents {
  public:
    virtual ~PowerEvents() = default;
    using Callback = std::function<void(uint32_t message, intptr_t argument)>;

    // The connection to the power manager; 0 when it can't be made. One per process is
    // enough: every registration and acknowledgement goes through it.
    virtual uint32_t openConnection() = 0;
    virtual void closeConnection(uint32_t connection) = 0;
    // Lets a sleep announced with this argument go ahead.
    virtual void allowPowerChange(uint32_t connection, intptr_t argument) = 0;

    // A notifier that delivers the messages to callback once attached; never 0.
    uint64_t registerNotifier(uint32_t connection, Callback callback);
    void attach(uint64_t notifier);
    void detach(uint64_t notifier);
    void deregister(uint64_t notifier);
    // Hands a message to every attached notifier, in registration order.
    void deliver(uint32_t message, intptr_t argument);

  private:
    struct Notifier {
        Callback callback;
        bool attached = false;
    };
    std::map<uint64_t, Notifier> notifiers_;
    uint64_t next_ = 1;
};

}  // namespace vardle
