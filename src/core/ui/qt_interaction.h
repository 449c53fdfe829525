#pragma once
// The client's way of talking to the operator: message boxes, the main
// window's status line and meter, pending events, and Esc as the cancel key.
#include <QObject>

#include "base/interaction.h"

class QWidget;

namespace orvx::core::ui {

class QtInteraction : public QObject, public orvx::Interaction {
    Q_OBJECT
  public:
    // Installs the Esc watch on the application.
    explicit QtInteraction(QObject* parent = nullptr);
    ~QtInteraction() override;

    void notify(const std::string& text, const std::string& title, Icon icon) override;
    // A box too tall for the screen names the first rows that fit (at most
    // kMostRowsShown), how many more, and the message log
    // (core/message_log.h), which has the message whole.
    void notifyRows(const RowsMessage& text, const std::string& title, Icon icon) override;
    static constexpr std::size_t kMostRowsShown = 10;
    int ask(const std::string& text, const std::string& title, Buttons buttons, int defaultButton,
            Icon icon = Icon::Question) override;
    void status(const std::string& text) override;
    void meter(std::int64_t value, std::int64_t max) override;
    void pump() override;
    bool cancelRequested() override { return cancel_; }
    void setCancelRequested(bool on) override { cancel_ = on; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* owner() const;
    bool cancel_ = false;
};

}  // namespace orvx::core::ui
