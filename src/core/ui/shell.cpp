/*
 * Opens documents with the desktop's default application and plays the new-mail sound. F_ShellOpen
 * checks the path, refuses programs and passes the resolved path to xdg-open as a detached
 * process. S_Beep asks beepPlan what to do from the wave file and whether any audio output exists,
 * then beeps or plays the file on one player kept for the whole run.
 */
#include "core/ui/shell.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QUrl>

#include "base/paths.h"
#include "core/settings.h"
#include "core/startup.h"

namespace orvx::core::ui {

std::int32_t F_ShellOpen(const std::string& path) {
    if (path.empty()) return 2;
    const QFileInfo info(QString::fromStdString(toSlashes(path)));
    if (!info.exists()) return 2;
    // A program is never started from here: only documents are opened.
    const QFileInfo target(info.canonicalFilePath());
    // The canonical path follows symbolic links, so a link to an executable is refused like the
    // file itself; the link's own name is also checked for the launcher suffix.
    if (target.isFile() &&
        (target.isExecutable() ||
         target.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0 ||
         info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0))
        return 5;
    const bool started =
        QProcess::startDetached(QStringLiteral("xdg-open"), {target.absoluteFilePath()});
    return started ? 33 : 31;
}

BeepKind beepPlan(std::uint8_t beepFlag, bool hasAudioOutput, const std::string& waveFile) {
    if (beepFlag == 0 || !hasAudioOutput) return BeepKind::None;
    if (!waveFile.empty() && F_FileExists(waveFile)) return BeepKind::Wave;
    return BeepKind::Simple;
}

BeepKind S_Beep(std::uint8_t beepFlag) {
    return S_Beep(beepFlag, F_GetSetting(SettingKind::WaveFile, ""));
}

BeepKind S_Beep(std::uint8_t beepFlag, const std::string& waveFile) {
    try {
        const BeepKind kind =
            beepPlan(beepFlag, !QMediaDevices::audioOutputs().isEmpty(), waveFile);
        if (kind == BeepKind::Simple) QApplication::beep();
        if (kind == BeepKind::Wave) {
            // Created on the first wave beep and parented to the application, so it lasts the
            // whole run; while a sound still plays, a new call returns without restarting it.
            static QMediaPlayer* player = nullptr;
            if (!player) {
                player = new QMediaPlayer(qApp);
                player->setAudioOutput(new QAudioOutput(player));
            }
            if (player->playbackState() == QMediaPlayer::PlayingState) return kind;
            player->setSource(QUrl::fromLocalFile(QString::fromStdString(toSlashes(waveFile))));
            player->play();
        }
        return kind;
    } catch (...) {
        return BeepKind::None;
    }
}

}  // namespace orvx::core::ui
