// The application framework on GTK 4: the window from the interface file, its two buttons,
// the alert sound, and the application's name on the session bus.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "installer/installer_system.h"

namespace olvarin {

class AppController;

class GtkDesktop : public Desktop {
  public:
    struct Options {
        std::string interfaceFile;
        // For tests and the documentation's picture: press a button, or save the window as a
        // PNG image and cancel, once it is shown.
        std::string click;
        std::string screenshot;
    };
    explicit GtkDesktop(Options options) : options_(std::move(options)) {}
    ~GtkDesktop() override;

    void setController(AppController* controller) { controller_ = controller; }
    // Runs the main loop while the window is open; the process's exit status.
    int run();
    bool terminated() const { return terminated_; }
    int exitStatus() const { return exitStatus_; }
    // The connection that owns the application's name, once it has one.
    GDBusConnection* connection() const;

    bool openMainWindow() override;
    void beep() override;
    void activateIgnoringOtherApps() override;
    void closeMainWindow() override;
    void terminate() override;

  private:
    static void onActivate(GApplication* app, gpointer self);
    static gboolean onCloseRequest(GtkWindow* window, gpointer self);
    static void onInstall(GtkButton* button, gpointer);
    static void onCancel(GtkButton* button, gpointer);
    static gboolean onTestStep(gpointer self);
    void saveScreenshot();

    Options options_;
    AppController* controller_ = nullptr;
    GtkApplication* app_ = nullptr;
    GtkBuilder* builder_ = nullptr;
    GtkWindow* window_ = nullptr;
    bool running_ = false;
    bool terminated_ = false;
    int exitStatus_ = 0;
};

}  // namespace olvarin
