/*
 * Wraps the platform dial-up back end in one that rebuilds itself whenever the pppd settings
 * change, and runs RasConnector's connect flow over it. load() fills entries_ and picks a
 * selection, then cmdConnect_Click in Mode 1 sets Ras_active and calls F_Connect. F_Connect reuses
 * the line, switches away from another connected entry, or calls dial(). dial() records dialling_,
 * dialTarget_ and dialStart_, which waitWhileActive then uses to poll events until Connected
 * (connectedHandling) or an error or time-out (statusError). Ras_active is the shared flag that
 * ends the wait: unload() clears it, and every path that finishes the connector goes through
 * unload().
 */
#include "core/dialup_connector.h"

#include "core/settings.h"
#include "base/text.h"

namespace orvx::core {

using platform::dialup::DialEvent;

namespace {
constexpr const char* kEntryNotFound = "エントリ名が見つかりません。";
}

namespace {

// Each field's value from a default-built PppdConfig is passed as the fallback, so an unset
// setting keeps that default path.
platform::dialup::PppdConfig configFromSettings() {
    platform::dialup::PppdConfig config;
    config.pppdPath = F_GetSetting(SettingKind::Named, config.pppdPath, kKeyPppdPath);
    config.peersFolder = F_GetSetting(SettingKind::Named, config.peersFolder, kKeyPppPeersPath);
    return config;
}

// The back end of the current settings: made again when PppdPath or
// PppPeersPath changed since the phone book was last read.
class SettingsDialUpBackend : public platform::dialup::DialUpBackend {
  public:
    SettingsDialUpBackend() { reload(); }

    // On the first call backend_ is null, so a back end is always made. After that the existing
    // one is kept and only reloaded while both paths still match what it was built from.
    void reload() override {
        const platform::dialup::PppdConfig config = configFromSettings();
        if (backend_ && config.pppdPath == config_.pppdPath &&
            config.peersFolder == config_.peersFolder) {
            backend_->reload();
            return;
        }
        config_ = config;
        backend_ = platform::dialup::makeDialUpBackend(config_);
    }
    std::vector<std::string> entries() const override { return backend_->entries(); }
    bool isActive(const std::string& entry) override { return backend_->isActive(entry); }
    std::string userName(const std::string& entry) override { return backend_->userName(entry); }
    std::string password(const std::string& entry) override { return backend_->password(entry); }
    int connect(const std::string& entry) override { return backend_->connect(entry); }
    std::optional<DialEvent> poll() override { return backend_->poll(); }
    void hangUp(const std::string& entry) override { backend_->hangUp(entry); }

  private:
    platform::dialup::PppdConfig config_;
    std::unique_ptr<platform::dialup::DialUpBackend> backend_;
};

}  // namespace

std::unique_ptr<platform::dialup::DialUpBackend> dialUpBackendFromSettings() {
    return std::make_unique<SettingsDialUpBackend>();
}

RasConnector::RasConnector(platform::dialup::DialUpBackend& backend, DialUpHost& host,
                           Interaction& ui, Clock& clock, ConnectorTimeouts timeouts)
    : backend_(backend), host_(host), ui_(ui), clock_(clock), timeouts_(timeouts) {}

// The match is exact and case-sensitive, and the first match wins.
int RasConnector::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == name) return static_cast<int>(i);
    return -1;
}

std::string RasConnector::selectedText() const {
    return selected_ >= 0 && selected_ < static_cast<int>(entries_.size()) ? entries_[selected_]
                                                                           : std::string();
}

void RasConnector::select(int index) {
    // An out-of-range index clears the selection; for example, select(5) with three entries leaves
    // -1.
    selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

std::string RasConnector::selectedUserName() {
    return selected_ < 0 ? std::string() : backend_.userName(selectedText());
}

std::string RasConnector::selectedPassword() {
    return selected_ < 0 ? std::string() : backend_.password(selectedText());
}

// Every load resets pCancel to 0, pError to 1 and dialling_ to false, and rereads the back end's
// phone book before choosing.
bool RasConnector::load() {
    loaded_ = true;
    pCancel = 0;
    pError = 1;
    dialling_ = false;
    backend_.reload();
    entries_ = backend_.entries();
    selected_ = -1;
    // When Ras_entry is set but matches nothing, even without case, selected_ stays -1 rather than
    // falling back to the first entry.
    if (!Ras_entry.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (equalsNoCase(entries_[i], Ras_entry)) {
                selected_ = static_cast<int>(i);
                break;
            }
    } else if (!entries_.empty()) {
        selected_ = 0;
    }
    // selectedText() comes from entries_ itself, so this fails only when nothing is selected. For
    // example, with entries {"Office"}, Ras_entry "office" selects 0 and passes, while "home"
    // leaves -1 and fails.
    if (Mode == 1 && indexOf(selectedText()) < 0) {
        ui_.notify(kEntryNotFound, std::string(kRasTitle), Icon::Information);
        return false;
    }
    return true;
}

void RasConnector::unload() {
    Ras_active = 0;
    loaded_ = false;
}

void RasConnector::cmdCancel_Click() {
    pCancel = 1;
    unload();
}

void RasConnector::cmdConnect_Click() {
    // An empty selection stores "" in Ras_entry.
    if (Mode == 0) {
        Ras_entry = selectedText();
        unload();
        return;
    }
    if (!loaded_ && !load()) {
        unload();
        return;
    }
    // Set before F_Connect, which may clear it again (the automatic-check case) while still
    // returning true, so the caller does not unload.
    Ras_active = 1;
    if (!F_Connect()) unload();
}

bool RasConnector::F_Connect() {
    // This dials Ras_entry as stored, not the case-matched selection, and dial() checks it
    // exactly. So "office" against the entry "Office" passes load() but is reported as not found
    // here.
    const std::string target = Ras_entry;
    // The connected entry (the last one when several are).
    std::string connected;
    // Uses the list from the last load(), not a fresh one.
    for (const std::string& e : entries_)
        if (backend_.isActive(e)) connected = e;

    if (!connected.empty() && connected == target) {
        Ras_active = 1;
        connectedHandling();
        return true;
    }
    if (!connected.empty()) {
        // Clearing Ras_active makes waitWhileActive return at once without dialling.
        if (host_.mailCheckRunning() && Ras_auto == 0 && !host_.startupReceiveRunning()) {
            // An automatic check does not take the line from another entry.
            Ras_active = 0;
            return true;
        }
        // The prompt is shown only when Ras_caution is 1. Otherwise, and on SwitchChoice::Switch,
        // the other entry is hung up without asking.
        if (Ras_caution == 1) {
            const SwitchChoice choice = host_.askSwitch();
            if (choice == SwitchChoice::Cancel) return false;
            if (choice == SwitchChoice::Keep) {
                Ras_active = 1;
                connectedHandling();
                return true;
            }
        }
        backend_.hangUp(connected);
        const Clock::time_point start = clock_.now();
        // With the default 30 s hang-up time-out and 50 ms step, this looks at the back end about
        // 600 times before giving up.
        while (backend_.isActive(connected)) {
            if (clock_.now() - start >= timeouts_.hangUp) {
                ui_.notify("接続中のエントリを切断できませんでした。", std::string(kRasTitle),
                           Icon::Critical);
                return false;
            }
            // Pumping keeps the window responsive during the blocking wait.
            ui_.pump();
            clock_.sleep(timeouts_.step);
        }
    }
    return dial(target);
}

bool RasConnector::dial(const std::string& target) {
    if (indexOf(target) < 0) {
        ui_.notify(kEntryNotFound, std::string(kRasTitle), Icon::Information);
        return false;
    }
    // The back end is asked again here, because dial() is also reached without the connected-entry
    // check.
    const int rc = backend_.connect(target);
    if (rc == platform::dialup::kDialBusy) {
        ui_.notify("現在接続処理中のため中止しました。", std::string(kRasTitle), Icon::Critical);
        pError = 1;
        return false;
    }
    if (rc == platform::dialup::kDialNoEntry) {
        ui_.notify("指定したエントリー名で電話帳を開けません。", std::string(kRasTitle),
                   Icon::Critical);
        pError = 1;
        return false;
    }
    // Any other return code still counts as a dial under way, but pError keeps its previous value
    // (1 after load()).
    if (rc == platform::dialup::kDialStarted) pError = 0;
    dialling_ = true;
    dialTarget_ = target;
    // The start time measured against timeouts_.dial in waitWhileActive.
    dialStart_ = clock_.now();
    return true;
}

void RasConnector::waitWhileActive() {
    while (Ras_active == 1) {
        if (dialling_) {
            // An event is handled at once and the loop goes back to the Ras_active check without
            // sleeping, so a burst of events is drained in one pass.
            if (auto e = backend_.poll()) {
                handleEvent(*e);
                continue;
            }
            // With the default 120 s, a dial that has produced no Connected or Error event by then
            // is failed through statusError.
            if (clock_.now() - dialStart_ >= timeouts_.dial) {
                statusError("ダイヤルアップ接続がタイムアウトしました。");
                break;
            }
        }
        ui_.pump();
        // There is no sleep once an event handler or pump has already ended the connector.
        if (Ras_active == 1) clock_.sleep(timeouts_.step);
        if (!dialling_ && Ras_active == 1) {
            // Nothing can end the wait any more.
            unload();
        }
    }
}

// Status and RedialWait only update the status line. Error and Connected both end the dial, one
// through statusError and the other through connectedHandling.
void RasConnector::handleEvent(const DialEvent& event) {
    switch (event.kind) {
        case DialEvent::Kind::Status:
            ui_.status(event.message);
            break;
        case DialEvent::Kind::RedialWait:
            ui_.status("ﾘﾀﾞｲﾔﾙ待機中．．．");
            break;
        case DialEvent::Kind::Error:
            statusError(event.message);
            break;
        case DialEvent::Kind::Connected:
            dialling_ = false;
            connectedHandling();
            break;
    }
}

void RasConnector::statusError(const std::string& message) {
    // Cleared first so the wait loop stops treating the dial as under way.
    dialling_ = false;
    ui_.notify(message, std::string(kRasTitle), Icon::Critical);
    backend_.hangUp(dialTarget_);
    ui_.status("");
    // Only Mode 1 cancels here; the time-out path in waitWhileActive leaves its loop by itself.
    if (Mode == 1) cmdCancel_Click();
}

void RasConnector::connectedHandling() {
    // A POP3 session runs whenever Pop3_or_smtp is non-zero, in either mode; SMTP runs only in
    // Mode 1. The host receives *this to read the public fields.
    if (Pop3_or_smtp != 0)
        host_.runPop3(*this);
    else if (Mode == 1)
        host_.runSmtp(*this);
    ui_.status("");
    // This sets pCancel to 1 and clears Ras_active, which ends waitWhileActive.
    cmdCancel_Click();
}

void RasConnector::S_HangUp() {
    // Reads the back end's current list without a reload and hangs up only the first active entry.
    for (const std::string& e : backend_.entries())
        if (backend_.isActive(e)) {
            backend_.hangUp(e);
            return;
        }
}

bool RasConnector::F_Entry_Active(const std::string& entry) {
    // Reloads first, so an entry added to the phone book since load() is still found.
    backend_.reload();
    for (const std::string& e : backend_.entries())
        if (e == entry) return backend_.isActive(e);
    return false;
}

std::string SwitchCountdown::tick() {
    // Elapsed time is capped at kSeconds, so the caption counts down to 0 and stays there; the
    // third tick shows 27.
    if (elapsed_ < kSeconds) ++elapsed_;
    return "ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと" + std::to_string(kSeconds - elapsed_) + "秒)";
}

}  // namespace orvx::core
