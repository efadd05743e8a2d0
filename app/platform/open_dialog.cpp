#include "open_dialog.h"

#include <QFileDialog>

namespace kawarin::platform {
namespace {

// Qt reads the patterns from the parentheses at the end of each entry and, with the details
// hidden, shows what stands before them: so every description shows exactly as given.
QStringList toNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList nameFilters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            // "*.*" means every file; here it would leave out names without a dot.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        nameFilters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return nameFilters;
}

// With the details hidden the dialog names the chosen entry by its description alone.
int shownFilterIndex(const QFileDialog& dialog)
{
    const QString chosen = dialog.selectedNameFilter();
    const QStringList entries = dialog.nameFilters();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] == chosen || entries[i].startsWith(chosen + QStringLiteral(" (")))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

OpenDialog::OpenDialog(QWidget* owner, const QString& filter)
    : QObject(owner), owner_(owner), filter_(filter), nameFilters_(toNameFilters(filter))
{
}

bool OpenDialog::execute()
{
    QFileDialog dialog(owner_, title_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Qt's own dialog everywhere: a desktop's native one would refuse a typed name that does
    // not exist, which must reach the load and its error instead.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(nameFilters_);
    dialog.selectNameFilter(nameFilters_.value(filterIndex_));
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    filterIndex_ = std::max(0, shownFilterIndex(dialog));
    return true;
}

}  // namespace kawarin::platform
