/*
 * Builds the machine that backs the platform interface with live Linux services. One object owns
 * all the services, and its constructor fills a table of pointers to them, which callers reach
 * through platform(). Some services are built on others, so the order of the members matters. Time
 * passes by running GLib's default main loop, which is where timers and other event sources get
 * their turn.
 */
#include "platform/linux/linux_machine.h"

#include <glib.h>

#include "platform/libplist_property_lists.h"
#include "platform/linux/applesmc_controller.h"
#include "platform/linux/bluez_bluetooth.h"
#include "platform/linux/canberra_sounds.h"
#include "platform/linux/desktop_workspace.h"
#include "platform/linux/gio_http.h"
#include "platform/linux/glib_clock.h"
#include "platform/linux/hwmon_sensors.h"
#include "platform/linux/idle_time_provider.h"
#include "platform/linux/installer_notifications.h"
#include "platform/linux/loaded_bundles.h"
#include "platform/linux/logind_power.h"
#include "platform/linux/loop_disk_images.h"
#include "platform/linux/mount_table_volumes.h"
#include "platform/linux/networkmanager_card.h"
#include "platform/linux/pixbuf_images.h"
#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/proc_net_links.h"
#include "platform/linux/proc_swap_files.h"
#include "platform/linux/spawned_processes.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/linux/syslog_system_log.h"
#include "platform/linux/theme_index.h"
#include "platform/linux/upower_supplies.h"
#include "platform/posix_files.h"
#include "platform/power_message_names.h"
#include "platform/registry_names.h"

namespace vardle {

namespace {

using namespace linux_source;

class LinuxMachine : public Machine {
  public:
    // Members are constructed in the order of their declaration below, whatever the order of this
    // list. The event sink is handed on to many of the services, so it has to outlive the machine.
    LinuxMachine(const LinuxOptions& o, EventSink& events)
        : host_(o.procRoot),
          swap_(o.procRoot),
          files_(o.home),
          entries_(standardDataDirs(), o.procRoot),
          icons_(standardDataDirs()),
          workspace_(events, entries_, icons_),
          bundles_(o.bundlePath, o.bundleIdentifier, events),
          log_(events),
          out_(events),
          power_(events),
          kernel_(o.procRoot, o.sysRoot),
          supplies_(o.sysRoot),
          smartBattery_(supplies_, smartBatteryEntries),
          inputCharges_(supplies_, inputDeviceEntries),
          powerSources_(supplies_),
          processes_(joinPath(o.bundlePath, "Contents/Linux/vardle-ps"), events, o.procRoot),
          volumes_(o.procRoot, o.sysRoot),
          diskImages_(o.procRoot, o.sysRoot, plists_),
          images_(events),
          sounds_(standardDataDirs(), events),
          http_(o.makerServer),
          hwmon_(o.sysRoot),
          controller_(o.sysRoot) {
        // The table holds plain addresses of members. It owns nothing, and the pointers are good
        // only while this object exists at the same place.
        p_.hostStatistics = &host_;
        p_.swapFiles = &swap_;
        p_.clock = &clock_;
        p_.files = &files_;
        p_.workspace = &workspace_;
        p_.bundles = &bundles_;
        p_.systemLog = &log_;
        p_.standardOutput = &out_;
        p_.powerEvents = &power_;
        p_.kernelValues = &kernel_;
        p_.deviceRegistry = &registry_;
        p_.powerSources = &powerSources_;
        p_.processes = &processes_;
        p_.volumes = &volumes_;
        p_.diskImageTool = &diskImages_;
        p_.propertyLists = &plists_;
        p_.images = &images_;
        p_.sounds = &sounds_;
        p_.interfaces = &interfaces_;
        p_.http = &http_;
        p_.wirelessCard = &wirelessCard_;
        p_.bluetooth = &bluetooth_;
        // The registry finds a provider by the name it is added under. The providers are members
        // too, so a new one needs both a field and a line here.
        registry_.add(registry::kHIDSystemClass, idleTime_);
        registry_.add(registry::kSmartBatteryClass, smartBattery_);
        registry_.add(registry::kBluetoothInputName, inputCharges_);
        p_.controllerKeys = &controller_;
        registry_.add(registry::kSensorClass, hwmon_);
    }

    // The reference is into this object; it must not be used once the machine is gone.
    Platform& platform() override { return p_; }

    void advance(double seconds) override {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // Zero or negative seconds give 0 ms and 1.5 gives 1500. Above 4,000,000 seconds the wait
        // is held at 4,000,000,000 ms, since a guint ends at 4,294,967,295 and a larger product
        // could not be converted.
        guint ms = seconds <= 0    ? 0
                   : seconds > 4e6 ? 4000000000u
                                   : static_cast<guint>(seconds * 1000);
        // Low priority lets ready sources of default priority run before the quit, so even
        // advance(0) gives due timers a turn.
        g_timeout_add_full(
            G_PRIORITY_LOW, ms,
            [](gpointer l) {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                // The timer fires once; a second run would use the loop after it has been
                // released.
                return G_SOURCE_REMOVE;
            },
            loop, nullptr);
        // Blocks the caller while callbacks run on this same thread.
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
    }

    void runPending() override {
        // FALSE means never wait: the loop ends at the first pass that dispatches nothing. A
        // callback that keeps making new work ready keeps it going.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    bool patch(const Json&) override { return false; }
    // advance() really waits, so its seconds are seconds of the system's clock.
    bool followsWallClock() const override { return true; }
    // A click on the real desktop comes from the notification service itself.
    bool clickNotification(int64_t) override { return false; }
    // The listener keeps a reference to the layer, so the caller must destroy it before the layer.
    std::unique_ptr<Listener> listenForWidgetNotifications(WidgetLayer& layer) override {
        return std::make_unique<InstallerNotifications>(layer);
    }

    bool deliverPower(const std::string& message) override {
        auto m = powerMessageFromName(message);
        // An unknown name delivers nothing and tells the caller so.
        if (!m) return false;
        power_.deliver(*m, 1);
        return true;
    }

  private:
    Platform p_;
    ProcHostStatistics host_;
    ProcSwapFiles swap_;
    GLibClock clock_;
    PosixFiles files_;
    DesktopEntries entries_;
    IconTheme icons_;
    DesktopWorkspace workspace_;
    LoadedBundles bundles_;
    SyslogSystemLog log_;
    EventStandardOutput out_;
    LogindPowerEvents power_;
    SysfsKernelValues kernel_;
    // Must stay above the two providers and the power sources, which are all constructed from it.
    PowerSupplies supplies_;
    // Same class as inputCharges_; the function passed to the constructor decides which entries
    // each one gives.
    SupplyProvider smartBattery_;
    SupplyProvider inputCharges_;
    SupplyPowerSources powerSources_;
    IdleTimeProvider idleTime_;
    ProviderRegistry registry_;
    SpawnedProcesses processes_;
    // Declared before diskImages_, which takes it in its constructor.
    LibplistPropertyLists plists_;
    MountTableVolumes volumes_;
    LoopDiskImages diskImages_;
    PixbufImages images_;
    CanberraSounds sounds_;
    ProcNetLinks interfaces_;
    GioHttp http_;
    NetworkManagerCard wirelessCard_;
    BluezBluetooth bluetooth_;
    HwmonSensors hwmon_;
    ApplesmcController controller_;
};

}  // namespace

// The machine lives on the heap, so handing over the pointer leaves the addresses in its table
// unchanged.
std::unique_ptr<Machine> makeLinuxMachine(const LinuxOptions& options, EventSink& events) {
    return std::make_unique<LinuxMachine>(options, events);
}

}  // namespace vardle
