#pragma once
// With KFERROX_SCREENSHOT_DIR set, a test leaves a picture of a window it built there
// (run under a real display, e.g. xvfb-run with QT_QPA_PLATFORM=xcb, to see real pixels).

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace kferrox::test {

inline void Screenshot(QWidget &window, const QString &fileName)
{
    const QString dir = qEnvironmentVariable("KFERROX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    ASSERT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
    window.show();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(window.grab().save(QDir(dir).filePath(fileName))) << fileName.toStdString();
}

} // namespace kferrox::test
