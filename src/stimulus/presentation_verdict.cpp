/*
 * Turns the verdict on how figures are presented into words: short English reasons, and Japanese
 * explanations and remedies for the person running the test. Everything follows from two values
 * set beforehand, block for the kind of obstacle and detail for its variable part, such as a
 * platform name or a number. The functions only read them and can be called in any order. A new
 * kind of block needs a case in each of the three switches, or its text comes out empty.
 */
#include "stimulus/presentation_verdict.h"

namespace owl {

// Two fixed English words, with no third state: whatever is not frame-locked counts as
// unsynchronised, whatever the block.
QString PresentationVerdict::mode() const
{
    return frameLocked() ? QStringLiteral("frame-locked") : QStringLiteral("unsynchronised");
}

// There is nothing to ask when no obstacle exists or when the unsynchronised mode was chosen on
// purpose through the environment.
bool PresentationVerdict::examinerToBeAsked() const
{
    if (block == None || block == Forced)
        return false;
    // "offscreen" and "minimal" are Qt platforms that show nothing on a screen, so no examiner is
    // there to answer. Another platform name in detail, such as "wayland", does lead to the
    // question.
    return !(block == NotX11 && (detail == QLatin1String("offscreen") || detail == QLatin1String("minimal")));
}

// Gives the English form, with detail put in place of %1 where the text has one: NoAnswer with
// detail "1000" reads "the X server did not answer within 1000 ms". For the cases without %1,
// detail is ignored.
QString PresentationVerdict::reason() const
{
    // There is no default label, so compilers that check switches over enumerations can warn when
    // a new block is not handled here.
    switch (block) {
    case None:
        return QString();
    case Forced:
        return QStringLiteral("OWLWATCH_UNSYNCHRONISED is set");
    case NotX11:
        return QStringLiteral("platform %1").arg(detail);
    case Scaled:
        return QStringLiteral("scaled display");
    case NoDisplay:
        return QStringLiteral("no X display");
    case NoPresent:
        return QStringLiteral("no Present extension");
    case XWayland:
        return QStringLiteral("XWayland: frame times are the X server's, not the screen's");
    case Redirected:
        return QStringLiteral("compositing manager redirects the window");
    case WindowGone:
        return QStringLiteral("window not found");
    case Depth:
        return QStringLiteral("window depth %1").arg(detail);
    case NoBlankImage:
        return QStringLiteral("no blank image");
    case Refused:
        return QStringLiteral("the server refused the window");
    case NoFrameClock:
        return QStringLiteral("no steady frame clock (%1 frames)").arg(detail);
    case ForeignClock:
        return QStringLiteral("frame times not on the monotonic clock (%1)").arg(detail);
    case NoThread:
        return QStringLiteral("no thread");
    case NoAnswer:
        return QStringLiteral("the X server did not answer within %1 ms").arg(detail);
    case StoppedConfirming:
        return QStringLiteral("the display stopped confirming frames");
    case NoWayland:
        return QStringLiteral("no Wayland compositor at %1").arg(detail);
    case NoWaylandProtocol:
        return QStringLiteral("the Wayland compositor lacks %1").arg(detail);
    case WaylandRefused:
        return QStringLiteral("the Wayland compositor refused the run's window (%1)").arg(detail);
    }
    // Reached only if block holds a value outside the cases above; the function still has to
    // return something.
    return QString();
}

// Runs parallel to reason(), case by case and with the same use of detail, but in full Japanese
// sentences. A change to what detail holds for a block has to fit both texts, since units such as
// ミリ秒, ビット and フレーム are written here and not in detail.
QString PresentationVerdict::reasonText() const
{
    switch (block) {
    case None:
        return QString();
    case Forced:
        return QStringLiteral("環境変数 OWLWATCH_UNSYNCHRONISED=1 で同期しない提示が選ばれています。");
    case NotX11:
        return QStringLiteral("X ウィンドウシステム以外（%1）で動いています。").arg(detail);
    case Scaled:
        return QStringLiteral("画面が拡大表示（スケーリング）されています。");
    case NoDisplay:
        return QStringLiteral("X サーバーに接続できません。");
    case NoPresent:
        return QStringLiteral("X サーバーに Present 拡張がありません。");
    // Kept apart from NotX11: X requests do work here, but the times the server reports are not
    // those of the screen.
    case XWayland:
        return QStringLiteral("Wayland セッション（XWayland）では、X サーバーが知らせる表示時刻は"
                              "画面に出た時刻ではありません。");
    case Redirected:
        return QStringLiteral("合成マネージャーが全画面ウィンドウの合成を止めませんでした。");
    case WindowGone:
        return QStringLiteral("検査画面のウィンドウが見つかりません。");
    case Depth:
        return QStringLiteral("画面の色深度（%1 ビット）に対応していません。").arg(detail);
    case NoBlankImage:
        return QStringLiteral("消去用の画像がありません。");
    case Refused:
        return QStringLiteral("X サーバーが画面更新の通知を断りました。");
    case NoFrameClock:
        return QStringLiteral("画面の更新が一定の間隔で来ません（%1 フレーム）。").arg(detail);
    case ForeignClock:
        return QStringLiteral("表示時刻がキー入力と別の時計で知らされています（%1）。").arg(detail);
    case NoThread:
        return QStringLiteral("画面更新の通知を読むスレッドを開始できません。");
    case NoAnswer:
        // detail is expected to be a bare number of milliseconds; the unit is part of the
        // sentence.
        return QStringLiteral("X サーバーが %1 ミリ秒のあいだ応答しませんでした。").arg(detail);
    case StoppedConfirming:
        return QStringLiteral("検査中に画面の更新の通知が途絶えました。");
    case NoWayland:
        return QStringLiteral("Wayland のコンポジター（%1）に接続できません。").arg(detail);
    case NoWaylandProtocol:
        return QStringLiteral("Wayland のコンポジターに検査画面に必要な機能（%1）がありません。").arg(detail);
    case WaylandRefused:
        return QStringLiteral(
                   "Wayland のコンポジターが検査画面を全画面にしないか、キー入力を渡しません（%1）。")
            .arg(detail);
    }
    return QString();
}

// Says what to do about the block, where reasonText() says what is wrong. detail is not used, so
// blocks that call for the same action can share one text.
QString PresentationVerdict::remedy() const
{
    switch (block) {
    case None:
    // None and Forced share a branch, and only Forced yields a text: the way out is to remove the
    // variable that was set. An empty result means there is nothing to advise.
    case Forced:
        return block == Forced ? QStringLiteral("OWLWATCH_UNSYNCHRONISED を外して起動してください。")
                               : QString();
    case NotX11:
        return QStringLiteral("X11 のセッションか、Wayland のセッションのデスクトップから起動してください。");
    // Both cases have the same way out, a start from within the Wayland desktop, where
    // WAYLAND_DISPLAY is set and the program can reach the compositor directly.
    case XWayland:
    case NoWayland:
        return QStringLiteral("Wayland のセッションでは、そのデスクトップから起動してください（環境変数 "
                              "WAYLAND_DISPLAY でコンポジターに接続します）。");
    case NoWaylandProtocol:
        return QStringLiteral("表示時刻を知らせる Wayland のコンポジター（GNOME、KDE Plasma、weston など）の"
                              "セッションを使うか、X11 のセッションに切り替えてください。");
    case WaylandRefused:
        return QStringLiteral(
            "ほかの全画面ウィンドウを閉じ、画面の拡大率を 100% にしてから、もう一度画面の確認を"
            "してください。");
    case Scaled:
        return QStringLiteral("画面の拡大率を 100% にしてください。");
    case Redirected:
        return QStringLiteral("全画面ウィンドウの合成を止める設定にしてください（KDE: 「全画面ウィンドウの"
                              "コンポジットをブロック」、Xfce: 「全画面ウィンドウの合成を無効化」、picom: "
                              "--unredir-if-possible）。または合成マネージャーを止めてください。");
    case Depth:
        return QStringLiteral("画面の色深度を 24 ビットにしてください。");
    // These obstacles have no single setting that cures them, so they share general advice: close
    // other programs, check resolution and refresh rate, then repeat the screen check.
    case NoDisplay:
    case NoPresent:
    case WindowGone:
    case NoBlankImage:
    case Refused:
    case NoFrameClock:
    case ForeignClock:
    case NoThread:
    case NoAnswer:
    case StoppedConfirming:
        return QStringLiteral("ほかのプログラムを閉じ、画面の設定（解像度・リフレッシュレート）を確かめて"
                              "から、もう一度画面の確認をしてください。");
    }
    return QString();
}

// Does not depend on which block applies: the loss is the same for each unsynchronised run.
// Recorded times are then those of the program's own drawing, with an unknown offset to the
// screen, and that offset goes into the reaction times.
QString unsynchronisedConsequence()
{
    return QStringLiteral("図形は画面の更新に同期せずに提示されます。図形が画面に出た時刻はこのプログラムには"
                          "分からず、記録される時刻はプログラム自身が描いた時刻です。反応時間はその分だけずれ"
                          "（どれだけかは分かりません）、提示時間は画面のフレームの整数倍になりません。");
}

// In limits.conf syntax the "@" marks a group, so the group has to exist and the user has to be in
// it. Limits and group membership are taken up when a session starts, which is why the text ends
// with logging in again.
QString realtimeRemedy()
{
    return QStringLiteral("リアルタイム優先度を許可してください。/etc/security/limits.d/owlwatch.conf に"
                          "「@owlwatch - rtprio 20」と書き、「sudo groupadd owlwatch」でグループを作り、"
                          "「sudo usermod -aG owlwatch ユーザー名」で検査に使うユーザーを入れて、"
                          "ログインし直します（手引きの「検査室の画面の設定」を参照）。");
}

// The names are identifiers and stay untranslated. For a session of another kind the platform name
// stands in, so "offscreen" is shown as it is, and "unknown" appears only when that name is empty
// too.
QString sessionName(const DisplayFacts& facts)
{
    switch (facts.session) {
    case DisplaySession::X11:
        return QStringLiteral("X11");
    case DisplaySession::XWayland:
        return QStringLiteral("XWayland");
    case DisplaySession::Wayland:
        return QStringLiteral("Wayland");
    case DisplaySession::Other:
        break;
    }
    return facts.platform.isEmpty() ? QStringLiteral("unknown") : facts.platform;
}

} // namespace owl
