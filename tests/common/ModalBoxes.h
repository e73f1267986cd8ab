// Answers the next modal message box from inside its own event loop.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorvex::test {

// Calls `answer` with the box once it is up; `answer` clicks a button.
inline void AnswerNextBox(std::function<void(QMessageBox&)> answer) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++*tries < 500) return;
        poll->stop();
        poll->deleteLater();
        if (box) answer(*box);
    });
    poll->start(5);
}

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The label that shows the text: how it reads the text, the room it asks
    // for, and its font.
    Qt::TextFormat textFormat = Qt::AutoText;
    QSize textSize;
    QFont textFont;
};

// Records the next box and clicks `click` on it.
inline std::shared_ptr<SeenBox> AnswerNextBoxWith(QMessageBox::StandardButton click) {
    auto seen = std::make_shared<SeenBox>();
    AnswerNextBox([seen, click](QMessageBox& box) {
        seen->title = box.windowTitle();
        seen->text = box.text();
        seen->icon = box.icon();
        seen->buttons = box.standardButtons();
        seen->defaultButton = box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() != box.text()) continue;
            seen->textFormat = label->textFormat();
            seen->textSize = label->sizeHint();
            seen->textFont = label->font();
        }
        box.button(click)->click();
    });
    return seen;
}

}  // namespace quorvex::test
