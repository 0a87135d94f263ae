/*
 * Declares a toolbar widget whose six buttons zoom the one preview it is bound to; the getters
 * hand out the buttons, which it creates as its own children.
 */
#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;
class TGmPreview;

// Toolbar of a preview: zoom in, zoom out, actual size, fit width, fit height,
// fit whole page.
class TGmPageNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit TGmPageNavigator(QWidget* parent = nullptr);

    TGmPreview* Preview() const { return m_preview; }
    void SetPreview(TGmPreview* preview);

    QToolButton* ButtonZoomIn() const { return m_zoomIn; }
    QToolButton* ButtonZoomOut() const { return m_zoomOut; }
    QToolButton* ButtonActualSize() const { return m_actualSize; }
    QToolButton* ButtonFitWidth() const { return m_fitWidth; }
    QToolButton* ButtonFitHeight() const { return m_fitHeight; }
    QToolButton* ButtonFitWholePage() const { return m_fitWholePage; }

private:
    QToolButton* AddButton(const char* objectName, const QString& text, const QString& hint,
                           void (TGmPageNavigator::*slot)());
    void UpdateButtons();
    void OnZoomIn();
    void OnZoomOut();
    void OnActualSize();
    void OnFitWidth();
    void OnFitHeight();
    void OnFitWholePage();

    // QPointer, so a preview destroyed elsewhere reads as null instead of dangling.
    QPointer<TGmPreview> m_preview;
    // The one live ZoomChanged connection, kept so SetPreview can cut it when the preview changes.
    QMetaObject::Connection m_zoomConnection;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_actualSize = nullptr;
    QToolButton* m_fitWidth = nullptr;
    QToolButton* m_fitHeight = nullptr;
    QToolButton* m_fitWholePage = nullptr;
};
