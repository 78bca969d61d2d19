/*
 * Finds the X11 client window of a started process and asks the window manager to activate it.
 * bringToFront builds a fresh X11 helper, which loads libxcb at run time, resolves its functions,
 * connects and interns three atoms. The timer then calls look every kLookMs; look scans
 * _NET_CLIENT_LIST for a window whose _NET_WM_PID is the process's, sends _NET_ACTIVE_WINDOW,
 * stops and emits activationAsked. Once the time allowed has passed it stops without a signal.
 * stop drops the helper and so closes the connection, which therefore lives only while a watch
 * runs.
 */
#include "programwindow.h"

#include <QLibrary>

#include <cstdlib>
#include <cstring>
#include <vector>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
// Set only when the xcb header exists at build time; otherwise the stub X11 below is used, which
// never opens.
#define SD_HAVE_XCB 1
#endif

using namespace Qt::StringLiterals;

#ifdef SD_HAVE_XCB

// libxcb is loaded when first needed: the program runs without it (offscreen, Wayland, Windows),
// and the library stays off the link line of every window.
struct ProgramWindow::X11 {
    // Major version 1 of the library, loaded only by open.
    QLibrary lib{u"xcb"_s, 1};
    // Each pointer has the exact type of the header's function and is filled by resolve, so the
    // calls keep the header's signatures without linking to the library.
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_screen_next) nextScreen = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyLength = nullptr;
    decltype(&xcb_send_event) sendEvent = nullptr;
    decltype(&xcb_flush) flush = nullptr;

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, wmPid = 0, activeWindow = 0;

    // disconnect is resolved whenever c is set, because connect is called only after every symbol
    // resolved.
    ~X11() {
        if (c)
            disconnect(c);
    }

    template <class F> bool resolve(F &f, const char *name) {
        f = reinterpret_cast<F>(lib.resolve(name));
        return f != nullptr;
    }

    bool open() {
        // Without DISPLAY there is no X server to reach.
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !lib.load())
            return false;
        if (!resolve(connect, "xcb_connect") || !resolve(hasError, "xcb_connection_has_error") ||
            !resolve(disconnect, "xcb_disconnect") || !resolve(getSetup, "xcb_get_setup") ||
            !resolve(roots, "xcb_setup_roots_iterator") || !resolve(nextScreen, "xcb_screen_next") ||
            !resolve(internAtom, "xcb_intern_atom") || !resolve(internAtomReply, "xcb_intern_atom_reply") ||
            !resolve(getProperty, "xcb_get_property") ||
            !resolve(getPropertyReply, "xcb_get_property_reply") ||
            !resolve(propertyValue, "xcb_get_property_value") ||
            !resolve(propertyLength, "xcb_get_property_value_length") ||
            !resolve(sendEvent, "xcb_send_event") || !resolve(flush, "xcb_flush"))
            return false;
        int screen = 0;
        // A null display name uses DISPLAY; screen receives the number of the default screen.
        c = connect(nullptr, &screen);
        // A failed connection is still an object that has to be disconnected.
        if (hasError(c)) {
            disconnect(c);
            c = nullptr;
            return false;
        }
        xcb_screen_iterator_t it = roots(getSetup(c));
        // Walks the roots to the default screen; a number past the last root leaves rem at 0 and
        // the open fails.
        for (int i = 0; i < screen && it.rem; ++i)
            nextScreen(&it);
        if (!it.rem)
            return false;
        root = it.data->root;
        clientList = atom("_NET_CLIENT_LIST");
        wmPid = atom("_NET_WM_PID");
        activeWindow = atom("_NET_ACTIVE_WINDOW");
        // An atom that could not be interned is 0 and fails the open; c stays connected until the
        // destructor.
        return clientList && wmPid && activeWindow;
    }

    xcb_atom_t atom(const char *name) {
        // only_if_exists is 0, so the atom is created when the server lacks it; a failed request
        // gives a null reply and the atom 0.
        xcb_intern_atom_reply_t *r =
            internAtomReply(c, internAtom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    // The 32-bit values of a property, empty when it is not there.
    std::vector<quint32> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        std::vector<quint32> out;
        xcb_get_property_reply_t *r =
            getPropertyReply(c, getProperty(c, 0, w, property, type, 0, 4096), nullptr);
        // A missing property, or one of another format or type, gives an empty list.
        if (r && r->format == 32 && r->type == type) {
            const auto *v = static_cast<const quint32 *>(propertyValue(r));
            // The length is in bytes, so 12 bytes give 3 values.
            out.assign(v, v + propertyLength(r) / 4);
        }
        std::free(r);
        return out;
    }

    // The managed client window of the process, 0 when there is none yet.
    xcb_window_t windowOf(qint64 pid) {
        // A window that the manager has not yet listed is simply not found, and look tries again
        // on its next tick.
        for (quint32 w : cardinals(root, clientList, XCB_ATOM_WINDOW)) {
            const std::vector<quint32> p = cardinals(w, wmPid, XCB_ATOM_CARDINAL);
            if (!p.empty() && qint64(p.front()) == pid)
                return w;
        }
        return 0;
    }

    void activate(xcb_window_t w) {
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = activeWindow;
        ev.data.data32[0] = 2; // the request comes from a pager: managers do not weigh it against focus
        // No timestamp: the current server time is used.
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks so that the window manager, which selects
        // them there, receives the request.
        sendEvent(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                  reinterpret_cast<const char *>(&ev));
        // Flushed at once, because look drops the connection right after this call.
        flush(c);
    }
};

#else

// open fails, so bringToFront discards the stub at once and never starts the timer.
struct ProgramWindow::X11 {
    bool open() { return false; }
    quint32 windowOf(qint64) { return 0; }
    void activate(quint32) {}
};

#endif

ProgramWindow::ProgramWindow(QObject *parent) : QObject(parent) {
    timer_.setInterval(kLookMs);
    connect(&timer_, &QTimer::timeout, this, &ProgramWindow::look);
}

ProgramWindow::~ProgramWindow() = default;

void ProgramWindow::bringToFront(qint64 pid, int timeoutMs) {
    // Ends any earlier watch and closes its connection before a new one is opened.
    stop();
    x11_ = std::make_unique<X11>();
    if (pid <= 0 || !x11_->open()) {
        x11_.reset();
        return;
    }
    pid_ = pid;
    timeoutMs_ = timeoutMs;
    clock_.start();
    // The timer starts only after a successful open, so look always finds x11_ set.
    timer_.start();
}

void ProgramWindow::look() {
    if (const quint32 w = x11_->windowOf(pid_)) {
        x11_->activate(w);
        stop();
        Q_EMIT activationAsked(w);
        return;
    }
    // With the defaults of 8000 and 100 milliseconds this is about 80 looks before giving up.
    if (clock_.elapsed() > timeoutMs_)
        stop();
}

void ProgramWindow::stop() {
    timer_.stop();
    // Releasing the helper closes the X connection through its destructor.
    x11_.reset();
}
