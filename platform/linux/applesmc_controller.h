// The embedded controller of an Apple machine running Linux, through the applesmc driver.
// The driver's key-by-index files are readable by root alone, so the controller's answers are
// built from its world-readable hwmon files: each temp*_label names a temperature key (TC0D,
// TN0P) whose value is beside it in temp*_input, and fan*_input gives the fan keys (F0Ac, ...)
// and their number (FNum). On a machine without the driver there is no controller.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/controller_keys.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

class ApplesmcController : public ControllerKeys {
  public:
    explicit ApplesmcController(std::string sysRoot) : sys_(std::move(sysRoot)) {}
    uint32_t open() override;
    void close(uint32_t connection) override;
    int32_t exchange(uint32_t connection, uint32_t method, const SMCExchange& input,
                     SMCExchange& output) override;

    // A temp*_label text that names a key: four printable characters.
    static bool isKeyName(const std::string& label);

  private:
    enum class Kind { FanCount, Fan, Temperature };
    struct Key {
        Kind kind;
        std::shared_ptr<RereadFile> input;  // kept open, read at each exchange; none for FNum
        uint64_t readInRound = 0;           // the round of readings it was last read in
    };
    std::shared_ptr<RereadFile> kept(const std::string& path);
    std::string sys_;
    // On a fixture tree, whether any key's file was renamed over. A round of readings has no
    // call of its own here: one ends when a key read in it is asked for again.
    ReplacementWatch replaced_;  // before the keys, which it outlives
    uint64_t round_ = 1;
    std::map<uint32_t, Key> keys_;
    uint32_t fanCount_ = 0;
    uint32_t connection_ = 0;
    uint32_t nextConnection_ = 0x5c01;
};

}  // namespace vardle::linux_source
