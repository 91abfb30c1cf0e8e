/*
 * Drives chooseX11UnderWayland through a table of desktop sessions and checks both its return
 * value and what QT_QPA_PLATFORM holds afterwards. Environment variables belong to the whole
 * process, so a guard object puts them back after each case.
 */
#include "app/platform_choice.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace owl {
namespace {

// Sets variables for one case and puts back what was there.
class Environment {
public:
    ~Environment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    void set(const char* name, const char* value)
    {
        // The old value is recorded before the change; nullopt marks a variable that was unset,
        // which differs from one set to an empty string. The name is kept as a bare pointer, so it
        // must outlive this object.
        m_saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(PlatformChoice, XcbUnderWaylandUnlessTheUserChose)
{
    struct Case {
        const char* name;
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        const char* display;
        bool chosen;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"Wayland with XWayland", nullptr, "wayland-0", nullptr, ":0", true, "xcb"},
        {"Wayland by session type", nullptr, nullptr, "wayland", ":1", true, "xcb"},
        {"the user's own choice stays", "wayland", "wayland-0", "wayland", ":0", false, "wayland"},
        {"no XWayland", nullptr, "wayland-0", "wayland", nullptr, false, nullptr},
        {"an X session", nullptr, nullptr, "x11", ":0", false, nullptr},
    };
    for (const Case& c : cases) {
        // Built anew per case: its destructor also undoes an "xcb" written by the function under
        // test, so the next row does not inherit it.
        Environment env;
        env.set("QT_QPA_PLATFORM", c.platform);
        env.set("WAYLAND_DISPLAY", c.waylandDisplay);
        env.set("XDG_SESSION_TYPE", c.sessionType);
        env.set("DISPLAY", c.display);
        EXPECT_EQ(chooseX11UnderWayland(), c.chosen) << c.name;
        // qgetenv returns an empty array for an unset variable too, so the null expectation needs
        // its own check.
        if (c.after)
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.after)) << c.name;
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) << c.name;
    }
}

} // namespace
} // namespace owl
