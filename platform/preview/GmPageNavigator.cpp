/*
 * Builds a row of auto-raised tool buttons, each wired to a slot that forwards to the bound
 * preview's zoom call, and keeps their enabled state in step with that preview. SetPreview swaps
 * the single ZoomChanged connection. UpdateButtons runs on construction, on rebinding and on each
 * zoom change, so every button is disabled while no preview is bound, and zoom in and zoom out
 * grey out at the preview's zoom limits.
 */
#include "platform/preview/GmPageNavigator.h"

#include "platform/preview/GmPreview.h"

#include <QHBoxLayout>
#include <QToolButton>

TGmPageNavigator::TGmPageNavigator(QWidget* parent) : QWidget(parent)
{
    // AddButton reaches this layout through layout(), so it must be installed before the first
    // button is added.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_zoomIn = AddButton("ButtonZoomIn", tr("Zoom In"), tr("Zoom in"), &TGmPageNavigator::OnZoomIn);
    m_zoomOut = AddButton("ButtonZoomOut", tr("Zoom Out"), tr("Zoom out"), &TGmPageNavigator::OnZoomOut);
    m_actualSize =
        AddButton("ButtonActualSize", tr("Actual Size"), tr("Actual size"), &TGmPageNavigator::OnActualSize);
    m_fitWidth =
        AddButton("ButtonFitWidth", tr("Fit Width"), tr("Fit page width"), &TGmPageNavigator::OnFitWidth);
    m_fitHeight =
        AddButton("ButtonFitHeight", tr("Fit Height"), tr("Fit page height"), &TGmPageNavigator::OnFitHeight);
    m_fitWholePage = AddButton("ButtonFitWholePage", tr("Whole Page"), tr("Fit whole page"),
                               &TGmPageNavigator::OnFitWholePage);
    // The stretch comes after every button, so the buttons sit packed at the left.
    layout->addStretch(1);
    // No preview is bound yet, so this leaves every button disabled.
    UpdateButtons();
}

QToolButton* TGmPageNavigator::AddButton(const char* objectName, const QString& text, const QString& hint,
                                         void (TGmPageNavigator::*slot)())
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, slot);
    layout()->addWidget(button);
    return button;
}

void TGmPageNavigator::SetPreview(TGmPreview* preview)
{
    if (m_preview == preview)
        return;
    // Cuts the old preview's connection before rebinding, so an earlier preview's zoom changes
    // stop updating these buttons.
    disconnect(m_zoomConnection);
    m_preview = preview;
    if (m_preview)
        m_zoomConnection =
            connect(m_preview.data(), &TGmPreview::ZoomChanged, this, &TGmPageNavigator::UpdateButtons);
    UpdateButtons();
}

void TGmPageNavigator::UpdateButtons()
{
    // m_preview is a QPointer, so a destroyed preview reads as null here; the bound check also
    // short-circuits before Zoom() is called.
    const bool bound = !m_preview.isNull();
    m_zoomIn->setEnabled(bound && m_preview->Zoom() < TGmPreview::kMaxZoom);
    m_zoomOut->setEnabled(bound && m_preview->Zoom() > TGmPreview::kMinZoom);
    for (QToolButton* b : {m_actualSize, m_fitWidth, m_fitHeight, m_fitWholePage})
        b->setEnabled(bound);
}

void TGmPageNavigator::OnZoomIn()
{
    // Each slot checks the pointer again, since the preview may have been destroyed after the
    // buttons were last enabled.
    if (m_preview)
        m_preview->ZoomIn();
}

void TGmPageNavigator::OnZoomOut()
{
    if (m_preview)
        m_preview->ZoomOut();
}

void TGmPageNavigator::OnActualSize()
{
    if (m_preview)
        m_preview->ActualSize();
}

void TGmPageNavigator::OnFitWidth()
{
    if (m_preview)
        m_preview->FitWidth();
}

void TGmPageNavigator::OnFitHeight()
{
    if (m_preview)
        m_preview->FitHeight();
}

void TGmPageNavigator::OnFitWholePage()
{
    if (m_preview)
        m_preview->FitWholePage();
}
