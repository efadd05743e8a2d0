#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "main.h"

/// A fresh main window per test, found by the names its form gives its parts.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* part(const char* name) const
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPlainTextEdit* memo(const char* name) const { return part<QPlainTextEdit>(name); }
    void click(const char* buttonName) const;
    void trigger(const char* actionName) const;

    std::unique_ptr<TForm1> form;
};

/// While it lives, answers the modal windows that come up (dialogs, error boxes) in turn, from
/// inside each window's own event loop: each answer gets the window and must close it.
class ModalScript {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Answer> answers);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    /// How many modal windows came up and were answered.
    size_t answered() const { return next_; }

private:
    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::unique_ptr<QTimer> poll_;
};

/// The text of the error box that `action` shows ("" when none came up) after closing it.
QString errorBoxShownBy(const std::function<void()>& action);

/// The memo's text as the user sees it, line breaks as "\n".
QString textOf(const QPlainTextEdit* memo);
