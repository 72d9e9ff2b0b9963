/*
 * Shows the installer's window with GTK and passes its buttons and close request to the
 * controller, which answers by calling closeMainWindow() and terminate() here. setController() has
 * to come before openMainWindow(), which copies the pointer for the button callbacks. The
 * controller may open the window, or end everything, before run() is called; the terminated and
 * running flags let both orders work, and the exit status carries failures out to the process.
 */
#include "installer/gtk_desktop.h"

#include <iostream>

#include "installer/app_controller.h"

namespace olvarin {

namespace {

// The builder's callbacks carry no data of ours; one controller serves the process.
AppController* currentController = nullptr;

}  // namespace

// The shared pointer is cleared only if it is still this desktop's controller, so another
// desktop's stays in place.
GtkDesktop::~GtkDesktop() {
    if (currentController == controller_) currentController = nullptr;
    if (builder_) g_object_unref(builder_);
    if (app_) g_object_unref(app_);
}

// Null before openMainWindow() has created the application, and also when it runs without a
// session bus.
GDBusConnection* GtkDesktop::connection() const {
    return app_ ? g_application_get_dbus_connection(G_APPLICATION(app_)) : nullptr;
}

// Returns true only with the window presented. On false the controller terminates; the exit status
// is then 1 for a failure, but stays 0 when another instance was brought forward.
bool GtkDesktop::openMainWindow() {
    // Unlike gtk_init(), this reports a lacking display instead of ending the process.
    if (!gtk_init_check()) {
        std::cerr << "Olvarin: the temperature driver needs installing, but there is no display "
                     "to ask on\n";
        exitStatus_ = 1;
        return false;
    }
    app_ = gtk_application_new("org.vardle.Olvarin", G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    // Registering now, ahead of g_application_run(), tells whether another instance owns the name
    // before any window is built.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
        // Without a session bus the application is simply not unique.
        g_clear_error(&error);
    } else if (g_application_get_is_remote(G_APPLICATION(app_))) {
        // Another start of ours shows the window already: bring that one forward.
        g_application_activate(G_APPLICATION(app_));
        return false;
    }
    currentController = controller_;
    GtkBuilderScope* scope = gtk_builder_cscope_new();
    // The names must match the handler names in the interface file, and be known before the file
    // is loaded, as the builder connects signals while it reads.
    gtk_builder_cscope_add_callback_symbol(GTK_BUILDER_CSCOPE(scope), "install",
                                           G_CALLBACK(&GtkDesktop::onInstall));
    gtk_builder_cscope_add_callback_symbol(GTK_BUILDER_CSCOPE(scope), "cancel",
                                           G_CALLBACK(&GtkDesktop::onCancel));
    GtkBuilder* builder = gtk_builder_new();
    gtk_builder_set_scope(builder, scope);
    // The builder holds its own reference to the scope.
    g_object_unref(scope);
    if (!gtk_builder_add_from_file(builder, options_.interfaceFile.c_str(), &error)) {
        std::cerr << "Olvarin: can't load " << options_.interfaceFile << ": " << error->message
                  << "\n";
        g_clear_error(&error);
        g_object_unref(builder);
        exitStatus_ = 1;
        return false;
    }
    builder_ = builder;
    window_ = GTK_WINDOW(gtk_builder_get_object(builder, "mainWindow"));
    // The builder only lends the object; this reference keeps window_ valid until
    // closeMainWindow() gives it up.
    if (window_) g_object_ref(window_);
    if (!window_) {
        std::cerr << "Olvarin: " << options_.interfaceFile << " has no mainWindow\n";
        exitStatus_ = 1;
        return false;
    }
    gtk_window_set_application(window_, app_);
    g_signal_connect(window_, "close-request", G_CALLBACK(&GtkDesktop::onCloseRequest), this);
    g_signal_connect(app_, "activate", G_CALLBACK(&GtkDesktop::onActivate), this);
    gtk_window_present(window_);
    return true;
}

int GtkDesktop::run() {
    // Covers a controller that finished during start-up: there is no loop to enter, only a status
    // to return.
    if (terminated_ || !app_) return exitStatus_;
    running_ = true;
    // Half a second gives the window time to be drawn; the timer fires once.
    if (!options_.click.empty() || !options_.screenshot.empty())
        g_timeout_add(500, &GtkDesktop::onTestStep, this);
    g_application_run(G_APPLICATION(app_), 0, nullptr);
    running_ = false;
    return exitStatus_;
}

void GtkDesktop::beep() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

void GtkDesktop::activateIgnoringOtherApps() {
    if (window_) gtk_window_present(window_);
}

// The member is cleared before the window is destroyed, so a call arriving during destruction, or
// a second one, does nothing. Our reference goes last, after GTK has dropped its own.
void GtkDesktop::closeMainWindow() {
    if (!window_) return;
    GtkWindow* window = window_;
    window_ = nullptr;
    gtk_window_destroy(window);
    g_object_unref(window);
}

// Before the loop runs, only the flag is set, and run() then returns at once; during the loop, GTK
// is told to quit.
void GtkDesktop::terminate() {
    terminated_ = true;
    if (app_ && running_) g_application_quit(G_APPLICATION(app_));
}

void GtkDesktop::onActivate(GApplication*, gpointer self) {
    // A later start of ours, or the first run of the loop: the window comes forward.
    static_cast<GtkDesktop*>(self)->activateIgnoringOtherApps();
}

// Closing by the title bar takes the same path as the Cancel button. TRUE stops GTK's default
// handler, which would destroy the window itself.
gboolean GtkDesktop::onCloseRequest(GtkWindow*, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    if (desktop->controller_ &&
        desktop->controller_->applicationShouldTerminateAfterLastWindowClosed())
        desktop->controller_->cancel();
    return TRUE;  // cancel() has closed it
}

void GtkDesktop::onInstall(GtkButton*, gpointer) {
    if (currentController) currentController->install();
}

void GtkDesktop::onCancel(GtkButton*, gpointer) {
    if (currentController) currentController->cancel();
}

gboolean GtkDesktop::onTestStep(gpointer data) {
    auto* self = static_cast<GtkDesktop*>(data);
    // The user or the controller may have closed the window before the timer fired.
    if (!self->window_) return G_SOURCE_REMOVE;
    // A screenshot wins when both options are set: the window is cancelled and no button is
    // pressed.
    if (!self->options_.screenshot.empty()) {
        self->saveScreenshot();
        if (self->controller_) self->controller_->cancel();
        return G_SOURCE_REMOVE;
    }
    // "install" becomes "installButton", the object's id in the interface file.
    std::string id = self->options_.click + "Button";
    GObject* button = self->builder_ ? gtk_builder_get_object(self->builder_, id.c_str()) : nullptr;
    if (!button) {
        std::cerr << "Olvarin: no button " << id << "\n";
        if (self->controller_) self->controller_->cancel();
        return G_SOURCE_REMOVE;
    }
    // Runs the connected handler before returning, just as a real press would.
    g_signal_emit_by_name(button, "clicked");
    return G_SOURCE_REMOVE;
}

// Draws the widget into a render node, has the window's own renderer turn that into a texture, and
// saves it as PNG. With nothing drawn there is no node, which counts as a failed save and sets
// exit status 1.
void GtkDesktop::saveScreenshot() {
    GtkWidget* widget = GTK_WIDGET(window_);
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    // Consumes the snapshot, so it needs no release of its own.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_));
        graphene_rect_t bounds;
        graphene_rect_init(&bounds, 0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, options_.screenshot.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    if (!saved) {
        std::cerr << "Olvarin: can't save " << options_.screenshot << "\n";
        exitStatus_ = 1;
    }
}

}  // namespace olvarin
