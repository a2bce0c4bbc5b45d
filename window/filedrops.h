#ifndef KESTRIN_FILEDROPS_H
#define KESTRIN_FILEDROPS_H

// Qt
#include <QObject>
#include <QStringList>

#include <functional>

// Lets a view take local files dropped on it: installed on the view's viewport, it accepts a drag whose
// local paths `accepts` takes, and hands them to `take` on the drop. Other drags are refused.
class FileDropFilter : public QObject
{
public:
    using Accepts = std::function<bool(const QStringList &paths)>;
    using Take = std::function<void(const QStringList &paths)>;

    FileDropFilter(QWidget *viewport, Accepts accepts, Take take);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Accepts m_accepts;
    Take m_take;
};

#endif // KESTRIN_FILEDROPS_H
