// The services the core relies on, as one set handed to it at creation.
#pragma once

#include <memory>

#include "platform/bluetooth.h"
#include "platform/bundles.h"
#include "platform/clock.h"
#include "platform/controller_keys.h"
#include "platform/device_registry.h"
#include "platform/disk_image_tool.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/host_statistics.h"
#include "platform/http.h"
#include "platform/images.h"
#include "platform/interfaces.h"
#include "platform/kernel_values.h"
#include "platform/power_events.h"
#include "platform/power_sources.h"
#include "platform/processes.h"
#include "platform/property_lists.h"
#include "platform/script_host.h"
#include "platform/sounds.h"
#include "platform/swap_files.h"
#include "platform/system_log.h"
#include "platform/volumes.h"
#include "platform/wireless_card.h"
#include "platform/workspace.h"

namespace vardle {

struct Platform {
    HostStatistics* hostStatistics = nullptr;
    SwapFiles* swapFiles = nullptr;
    Clock* clock = nullptr;
    Files* files = nullptr;
    Workspace* workspace = nullptr;
    Bundles* bundles = nullptr;
    SystemLog* systemLog = nullptr;
    StandardOutput* standardOutput = nullptr;
    PowerEvents* powerEvents = nullptr;
    WidgetLayer* widgetLayer = nullptr;
    KernelValues* kernelValues = nullptr;
    DeviceRegistry* deviceRegistry = nullptr;
    PowerSources* powerSources = nullptr;
    Processes* processes = nullptr;
    Volumes* volumes = nullptr;
    DiskImageTool* diskImageTool = nullptr;
    PropertyLists* propertyLists = nullptr;
    Images* images = nullptr;
    NetworkInterfaces* interfaces = nullptr;
    Http* http = nullptr;
    WirelessCard* wirelessCard = nullptr;
    Bluetooth* bluetooth = nullptr;
    Sounds* sounds = nullptr;
    ControllerKeys* controllerKeys = nullptr;
};

// Something that goes on listening while it lives.
class Listener {
  public:
    virtual ~Listener() = default;
};

// A machine the host can run the core on: the real one or a described one.
class Machine {
  public:
    virtual ~Machine() = default;
    virtual Platform& platform() = 0;
    // Moves time on by the given seconds, running the timers and completions that fall due.
    // On the real machine this runs the main loop that long.
    virtual void advance(double seconds) = 0;
    // Runs what is ready on the main loop without waiting.
    virtual void runPending() = 0;
    // Merges a JSON merge patch into a described machine; false on the real machine.
    virtual bool patch(const Json& patch) = 0;
    // Delivers a power message to the registered notifiers ("will-sleep", "can-sleep",
    // "powered-on", or a number); false when the name is unknown.
    virtual bool deliverPower(const std::string& message) = 0;
    // Clicks posted notification number id (a described machine numbers them as it records
    // them); false when there is no such notification or the machine can't click.
    virtual bool clickNotification(int64_t id) = 0;
    // Hands the widget-layer notifications that other programs of ours post (the installer's
    // dismissal) to layer while the listener lives; nullptr where nothing posts them.
    virtual std::unique_ptr<Listener> listenForWidgetNotifications(WidgetLayer& layer) = 0;
    // True when the machine's time is the wall clock (the real machine); a described machine
    // moves its time only when told.
    virtual bool followsWallClock() const = 0;
};

}  // namespace vardle
