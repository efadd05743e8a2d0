/*
 * Gives each test a main window that is already on screen, and answers modal windows from a timer
 * while the code that opened them is still blocked in their event loops. errorBoxShownBy()
 * combines the two steps: it starts a script, runs the action and returns the text that the script
 * read before closing the box. Form1 points at the window from SetUp() until TearDown(), which
 * clears it before the window is destroyed.
 */
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/memo_lines.h"

void WindowTest::SetUp()
{
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void WindowTest::TearDown()
{
    Form1 = nullptr;
    form.reset();
}

void WindowTest::click(const char* buttonName) const
{
    QTest::mouseClick(part<QPushButton>(buttonName), Qt::LeftButton);
}

void WindowTest::trigger(const char* actionName) const
{
    part<QAction>(actionName)->trigger();
}

ModalScript::ModalScript(std::vector<Answer> answers)
    : answers_(std::move(answers)), poll_(std::make_unique<QTimer>())
{
    QObject::connect(poll_.get(), &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that is not yet visible is left for a later tick, and once the answers are used
        // up further windows stay open.
        if (modal == nullptr || !modal->isVisible() || next_ == answers_.size())
            return;
        answers_[next_++](modal);
    });
    poll_->start(5);
}

ModalScript::~ModalScript() = default;

QString errorBoxShownBy(const std::function<void()>& action)
{
    QString text;
    const ModalScript script({[&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        modal->close();
    }});
    action();
    return text;
}

QString textOf(const QPlainTextEdit* memo)
{
    return kawarin::platform::memoText(*memo);
}
