/*
 * A periodic timer built on a QTimer member: Interval is read straight from that QTimer, while
 * Enabled lives in its own flag.
 */
#pragma once

#include <QObject>
#include <QTimer>

// The class library's timer: fires OnTimer every Interval milliseconds while Enabled.
class TTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
public:
    explicit TTimer(QObject* parent = nullptr);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }
    void SetInterval(int interval);
signals:
    void OnTimer();

private:
    void Update();

    QTimer timer_;
    // Starts true, so a new timer reports itself as enabled.
    bool enabled_ = true;
};
