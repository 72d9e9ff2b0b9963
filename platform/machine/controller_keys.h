// The described machine's embedded controller: a table of keys.
#pragma once

#include "platform/controller_keys.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "controller": {"keys": {"FNum": "01", "F0Ac": "1F40",
//                         "TC0D": {"type": "sp78", "data": "2D80"},
//                         "TN0P": {"fails": "data"}}}
// A key given as a text is its data bytes in hex, with the type its name implies (F?Ac
// "fpe2", T... "sp78", FNum "ui8 "); an object sets the type, the size (default: the bytes
// given) and "fails": "info" or "data" to refuse that exchange. A key not in the table is
// refused at the key-information exchange. Without "controller" (or with "available": false)
// the machine has none. Opening and closing record "controller-connection" {"open": n}.
class MachineControllerKeys : public ControllerKeys {
  public:
    explicit MachineControllerKeys(DescribedMachine& m) : m_(m) {}
    uint32_t open() override;
    void close(uint32_t connection) override;
    int32_t exchange(uint32_t connection, uint32_t method, const SMCExchange& input,
                     SMCExchange& output) override;

  private:
    DescribedMachine& m_;
    int open_ = 0;
};

}  // namespace vardle
