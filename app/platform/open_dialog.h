#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace kawarin::platform {

/// The one open-file dialog that every Open command shares. Only its title changes per command;
/// after a confirmed choice it keeps the chosen path and filter entry and offers them next time,
/// while a cancelled dialog keeps nothing. It checks no file's existence: a typed name that does
/// not exist is accepted, and the load reports it.
class OpenDialog : public QObject {
    Q_OBJECT

public:
    /// `filter` lists description|pattern pairs ("Text(*.txt)|*.txt|..."); the first is chosen
    /// until the user picks another.
    OpenDialog(QWidget* owner, const QString& filter);

    void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }
    QString filter() const { return filter_; }

    /// Shows the dialog modally to the whole program. True when the user confirmed a choice.
    bool execute();

    /// The full path of the last confirmed choice.
    QString fileName() const { return fileName_; }
    /// The filter entry of the last confirmed choice (0 for the first).
    int filterIndex() const { return filterIndex_; }

private:
    QWidget* owner_;
    QString filter_;
    QStringList nameFilters_;
    QString title_;
    QString fileName_;
    int filterIndex_ = 0;
};

}  // namespace kawarin::platform
