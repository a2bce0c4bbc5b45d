#ifndef KESTRIN_EVENTHOOK_H
#define KESTRIN_EVENTHOOK_H

// Qt
#include <QEvent>
#include <QObject>

#include <functional>

// Runs a function for every event of one kind that reaches an object, before the object sees it; the
// function returns true to stop the event there.
class EventHook : public QObject
{
public:
    EventHook(QObject *watched, QEvent::Type type, std::function<bool(QEvent *)> handler)
        : QObject(watched), m_type(type), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == m_type && m_handler(event);
    }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent *)> m_handler;
};

#endif // KESTRIN_EVENTHOOK_H
