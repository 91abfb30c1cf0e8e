// A time limit on what is asked of an X server that has stopped answering (SIGSTOP): every wait on
// the connections of our own ends when the time is up, the connecting included.
#include "x_session.h"

#include "stimulus/x11_deadline.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>

namespace owle2e {
namespace {

TEST(X11DeadlineE2E, NoWaitOnAStoppedServerOutlastsTheTimeLimit)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    const auto server = static_cast<pid_t>(x.serverPid());
    ASSERT_GT(server, 0);
    qputenv("DISPLAY", x.displayName().toLocal8Bit());
    QElapsedTimer clock;
    // Should a wait not end, the server goes on after 5 s and the test fails on the times instead of
    // hanging with it.
    std::promise<void> done;
    auto letGo = std::async(std::launch::async, [server, finished = done.get_future()] {
        if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
            ::kill(server, SIGCONT);
    });

    owl::X11Deadline answered(500);
    int screen = 0;
    xcb_connection_t* c = answered.connect(&screen);
    ASSERT_NE(c, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ::kill(server, SIGSTOP);
    clock.start();
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    const qint64 replyWaitedMs = clock.elapsed();

    owl::X11Deadline greeting(300);
    clock.restart();
    xcb_connection_t* second = greeting.connect(&screen);
    const qint64 connectWaitedMs = clock.elapsed();
    ::kill(server, SIGCONT);
    done.set_value();
    letGo.get();

    EXPECT_EQ(geometry, nullptr);
    std::free(geometry);
    EXPECT_TRUE(xcb_connection_has_error(c));
    EXPECT_TRUE(answered.finish());
    EXPECT_GE(replyWaitedMs, 400);
    EXPECT_LT(replyWaitedMs, 1500);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(greeting.finish());
    EXPECT_LT(connectWaitedMs, 1200);
    xcb_disconnect(c);

    // A server that answers in time is left alone.
    owl::X11Deadline healthy(2000);
    xcb_connection_t* kept = healthy.connect(&screen);
    ASSERT_NE(kept, nullptr);
    std::free(xcb_get_input_focus_reply(kept, xcb_get_input_focus(kept), nullptr));
    EXPECT_FALSE(healthy.finish());
    EXPECT_FALSE(xcb_connection_has_error(kept));
    xcb_disconnect(kept);
}

} // namespace
} // namespace owle2e
