// The steps of an e2e test: each key waits for the window meant to take it to hold the keyboard,
// each menu item for its menu, and a step that does not happen in time fails the test.
#include "x_session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace owle2e {

namespace {

// The reporter lives in a function-local static and is returned by reference, so
// setStepFailureReporter and stepFailed work on the same object. It is built on the first call,
// which lets another file's static initialiser set it.
std::function<void(const std::string&)>& failureReporter()
{
    static std::function<void(const std::string&)> report = [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
    };
    return report;
}

void stepFailed(const std::string& message)
{
    failureReporter()(message);
}

} // namespace

// Replaces the reporter for every later failure in the process. It must hold a callable, as
// stepFailed calls it unchecked and an empty std::function throws std::bad_function_call.
void setStepFailureReporter(std::function<void(const std::string&)> report)
{
    failureReporter() = std::move(report);
}

namespace {

const QString kMainTitle = QStringLiteral("みみずく（検査専用フリープログラム）");

// Only the end of the title is compared, so text in front of the program's name does not matter.
bool isMain(const XSession::ClientWindow& w)
{
    return !w.popup && w.title.endsWith(kMainTitle);
}

// What the test saw, for the message of a step that timed out.
std::string describeWindows(XSession& x)
{
    std::string text = "windows (bottom first):";
    for (const XSession::ClientWindow& w : x.clientWindows())
        text += " [" + w.title.toStdString() + (w.popup ? " popup" : "") + " " + std::to_string(w.width) + "x" +
                std::to_string(w.height) + "]";
    // The focus is a separate query made after the window list, so the two parts of the message
    // can differ if a window changes in between.
    const XSession::ClientWindow focus = x.focusedWindow();
    text += focus.id ? "; focus on [" + focus.title.toStdString() + "]" : "; no window holds the focus";
    return text;
}

} // namespace

WindowMatch WindowMatch::titled(const QString& part)
{
    // The text is captured by value because the matcher outlives this call.
    return {QStringLiteral("the window titled \"%1\"").arg(part),
            [part](const XSession::ClientWindow& w, XSession&) { return !w.popup && w.title.contains(part); }};
}

WindowMatch WindowMatch::mainWindow()
{
    return {QStringLiteral("the main window"), [](const XSession::ClientWindow& w, XSession&) { return isMain(w); }};
}

WindowMatch WindowMatch::fullScreen()
{
    // Only the size is compared, not the position: on a default session the window must be exactly
    // 1280x1024.
    return {QStringLiteral("the full-screen run window"), [](const XSession::ClientWindow& w, XSession& x) {
                return !w.popup && w.width == x.width() && w.height == x.height();
            }};
}

WindowMatch WindowMatch::topDialog()
{
    // The list runs from bottom to top, so the reverse search meets the highest window first. With
    // main, dialog A, dialog B and a popup stacked in that order, it stops at B, and A does not
    // match. The list is fetched anew at each call, so the answer follows dialogs as they open and
    // close.
    return {QStringLiteral("the dialog on top"), [](const XSession::ClientWindow& w, XSession& x) {
                std::vector<XSession::ClientWindow> windows = x.clientWindows();
                const auto top = std::find_if(windows.rbegin(), windows.rend(), [&](const XSession::ClientWindow& c) {
                    return !c.popup && !isMain(c) && !(c.width == x.width() && c.height == x.height());
                });
                return top != windows.rend() && top->id == w.id;
            }};
}

bool waitForKeyboard(XSession& x, const WindowMatch& target, int timeoutMs)
{
    const bool held = waitFor(
        [&] {
            const XSession::ClientWindow focus = x.focusedWindow();
            // Without a focused window the result is a default ClientWindow, so the id is tested
            // before a matcher sees it.
            return focus.id != 0 && target.matches(focus, x);
        },
        timeoutMs, 10);
    if (!held)
        stepFailed(target.description.toStdString() + " did not get the keyboard within " +
                   std::to_string(timeoutMs) + " ms; " + describeWindows(x));
    return held;
}

// Stops at the first key whose window never gets the keyboard; the keys before it have already
// been sent. An empty list returns true without waiting.
bool sendKeysTo(XSession& x, const WindowMatch& target, const std::vector<Key>& keys)
{
    for (const Key& k : keys) {
        if (!waitForKeyboard(x, target))
            return false;
        x.key(k.keysym, k.modifier);
    }
    return true;
}

bool sendKeyWhileShown(XSession& x, const WindowMatch& target, const Key& key)
{
    // Written at every poll, so after the wait it tells which of the two settled outcomes
    // occurred: the window has the keyboard, or it has gone.
    bool held = false;
    const bool settled = waitFor(
        [&] {
            const XSession::ClientWindow focus = x.focusedWindow();
            held = focus.id != 0 && target.matches(focus, x);
            if (held)
                return true;
            // A match that is listed but lacks the focus keeps the poll going; only when no listed
            // window matches does it count as gone.
            for (const XSession::ClientWindow& w : x.clientWindows())
                if (target.matches(w, x))
                    return false;
            return true; // gone
        },
        kStepTimeoutMs, 10);
    if (!settled) {
        stepFailed(target.description.toStdString() + " did not get the keyboard within " +
                   std::to_string(kStepTimeoutMs) + " ms; " + describeWindows(x));
        return false;
    }
    if (held)
        x.key(key.keysym, key.modifier);
    return held;
}

bool waitForMenu(XSession& x, const WindowMatch& owner)
{
    const bool open = waitFor(
        [&] {
            if (!x.menuOpen())
                return false;
            const XSession::ClientWindow focus = x.focusedWindow();
            return focus.id != 0 && owner.matches(focus, x);
        },
        kStepTimeoutMs, 10);
    if (!open)
        stepFailed("no menu open over " + owner.description.toStdString() + " within " +
                   std::to_string(kStepTimeoutMs) + " ms; " + describeWindows(x));
    return open;
}

bool mainWindowShown(XSession& x)
{
    const auto shown = [&] {
        for (const XSession::ClientWindow& w : x.clientWindows())
            if (isMain(w))
                return true;
        return false;
    };
    if (waitFor(shown, kStepTimeoutMs))
        return true;
    stepFailed("the main window was not shown within " + std::to_string(kStepTimeoutMs) + " ms; " +
               describeWindows(x));
    return false;
}

bool openMenu(XSession& x, unsigned long menuKey)
{
    const WindowMatch main = WindowMatch::mainWindow();
    // The && skips the menu wait when the key was not sent, so one failed step is reported once.
    return sendKeysTo(x, main, {{menuKey, XK_Alt_L}}) && waitForMenu(x, main);
}

bool openFileMenu(XSession& x)
{
    return openMenu(x, XK_f);
}

// The menu must already be open: the key goes out without a focus check, and with no menu open the
// wait is met at once.
bool chooseMenuItem(XSession& x, unsigned long item)
{
    x.key(item);
    if (waitFor([&] { return !x.menuOpen(); }, kStepTimeoutMs))
        return true;
    stepFailed("the menu did not take the key; " + describeWindows(x));
    return false;
}

bool openMenuItem(XSession& x, unsigned long item)
{
    return openFileMenu(x) && chooseMenuItem(x, item);
}

bool pressSubjectDialogStart(XSession& x)
{
    // Tab steps through every field and then the buttons: thirteen steps reach はじめる.
    std::vector<Key> keys(13, Key(XK_Tab));
    keys.emplace_back(XK_Return);
    // The top dialog is looked up again before each of the fourteen keys.
    return sendKeysTo(x, WindowMatch::topDialog(), keys);
}

// The steps report their own timeouts, but the two pixel waits only return false, so the caller
// has to check the result.
bool startOneCellRun(XSession& x)
{
    if (!mainWindowShown(x) || !openMenuItem(x, XK_s) || !pressSubjectDialogStart(x))
        return false;
    // The screen's centre pixel stands for the whole figure: (640, 512) on a default session.
    const int cx = x.width() / 2, cy = x.height() / 2;
    if (!waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kTarget; }, kStepTimeoutMs))
        return false; // the instruction screen shows the target
    if (!sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}))
        return false;
    // The instruction figure goes at once; the first presentation follows a second later.
    return waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kBlank; }, kStepTimeoutMs, 5);
}

} // namespace owle2e
