/*
 * Provides the picture open dialog and the list of file types it offers. The fixed entry table
 * becomes Qt name-filter text for the dialog, and VclFilterFromQtFilter turns such text back into
 * the class library's form for scripted prompts. Execute either hands a prompt record to the
 * dialog script and takes its answer, or runs the non-native dialog built by CreateFileDialog,
 * whose preview loads the file under the cursor. FileName and FilterIndex are read before Execute
 * and updated by it.
 */
#include "platform/image/OpenImageEnDialog.h"

#include "platform/image/ImageEnVect.h"
#include "platform/image/ImageLoader.h"
#include "platform/vcl/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <memory>

const std::vector<OpenImageFilterEntry>& OpenImageFilterEntries()
{
    // The list is built once, on first use. Its first entry gathers many types' patterns into a
    // single filter.
    static const std::vector<OpenImageFilterEntry> entries = {
        {"Common Graphic Files", "*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pxm;*."
                                 "wbmp;*.jp2;*.j2k;*.dcx;*.crw;"
                                 "*.avi;*.mpg;*.wmv"},
        {"All Files", "*.*"},
        {"TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)", "*.tif;*.tiff;*.fax;*.g3n;*.g3f"},
        {"CompuServe Bitmap (GIF)", "*.gif"},
        {"JPEG Bitmap (JPG;JPEG;JPE)", "*.jpg;*.jpeg;*.jpe"},
        {"PaintBrush (PCX)", "*.pcx"},
        {"Windows Bitmap (BMP;DIB;RLE)", "*.bmp;*.dib;*.rle"},
        {"Windows Icon (ICO)", "*.ico"},
        {"Windows Cursor (CUR)", "*.cur"},
        {"Portable Network Graphics (PNG)", "*.png"},
        {"Windows Metafile (WMF)", "*.wmf"},
        {"Enhanced Windows Metafile (EMF)", "*.emf"},
        {"Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)", "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
        {"Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM)", "*.pxm;*.ppm;*.pgm;*.pbm"},
        {"Wireless Bitmap (WBMP)", "*.wbmp"},
        {"JPEG2000 (JP2)", "*.jp2"},
        {"JPEG2000 Code Stream (J2K;JPC;J2C)", "*.j2k;*.jpc;*.j2c"},
        {"Multipage PCX (DCX)", "*.dcx"},
        {"Camera RAW (CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR)",
         "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr"},
        {"Video for Windows (AVI)", "*.avi"},
        {"Mpeg (MPEG)", "*.mpeg;*.mpg"},
        {"Windows Media Video (WMV)", "*.wmv"},
    };
    return entries;
}

QString OpenImageFilterText()
{
    QStringList parts;
    for (const OpenImageFilterEntry& e : OpenImageFilterEntries())
        parts << QStringLiteral("%1 (%2)").arg(e.label, TFileDialogBase::QtPatterns(e.patterns));
    return parts.join(QStringLiteral(";;"));
}

QString VclFilterFromQtFilter(const QString& qtFilter)
{
    // The match is greedy, so the last parenthesised group holds the patterns. For example, "JPEG
    // Bitmap (JPG;JPEG;JPE) (*.jpg *.jpeg *.jpe)" gives the label "JPEG Bitmap (JPG;JPEG;JPE)" and
    // the patterns "*.jpg;*.jpeg;*.jpe".
    static const QRegularExpression entry(QStringLiteral("^(.*)\\(([^()]*)\\)$"));
    QStringList parts;
    for (const QString& text : qtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entry.match(text.trimmed());
        // Entries that do not end in a parenthesised group are dropped.
        if (!m.hasMatch())
            continue;
        parts << m.captured(1).trimmed()
              << m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(';'));
    }
    // Labels and patterns alternate, all joined by '|'.
    return parts.join(QLatin1Char('|'));
}

TOpenImageEnDialog::TOpenImageEnDialog(QObject* parent) : QObject(parent), filter_(OpenImageFilterText()) {}

QFileDialog* TOpenImageEnDialog::CreateFileDialog(QWidget* parent) const
{
    // The caller owns the returned dialog.
    auto* dialog = new QFileDialog(parent, title_, initialDir_, filter_);
    // The preview lives inside Qt's own dialog; a native one has no room for it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = dialog->nameFilters();
    // An index outside the list leaves the filter Qt selected by default.
    if (filterIndex_ >= 1 && filterIndex_ <= filters.size())
        dialog->selectNameFilter(filters.at(filterIndex_ - 1));
    if (!fileName_.isEmpty())
        dialog->selectFile(fileName_);

    auto* preview = new TImageEnVect(dialog);
    preview->setObjectName(QStringLiteral("ImageEnPreview"));
    preview->setMinimumSize(180, 180);
    // The preview becomes a new rightmost column spanning every row. Without a grid layout it is
    // still a child of the dialog but is not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        // A movie's first frame can mean indexing the whole movie: no
        // preview for those while the user merely moves the cursor.
        if (QFileInfo(path).isFile() &&
            kinemo::image::ImageFileKindFromName(path) != kinemo::image::ImageFileKind::Movie)
            preview->LoadFromFile(path);
        else
            preview->Clear();
    });
    return dialog;
}

bool TOpenImageEnDialog::Execute()
{
    // Under a dialog script no window opens. The prompt is recorded with the filter in the class
    // library's form, and the scripted answer decides; FilterIndex is left unchanged on this path.
    if (TDialogScript::Scripted()) {
        TPromptRecord record;
        record.kind = TPromptRecord::OpenFile;
        record.title = title_;
        record.filter = VclFilterFromQtFilter(filter_);
        record.initialDir = initialDir_;
        record.fileName = fileName_;
        const auto answer = TDialogScript::Take(record);
        // Only an OK answer that carries a file name counts as a choice.
        if (!answer || answer->result != mrOk || answer->fileName.isEmpty())
            return false;
        fileName_ = answer->fileName;
        return true;
    }

    QWidget* owner = qobject_cast<QWidget*>(parent());
    // The dialog is owned here, so it and its preview are deleted on every return.
    std::unique_ptr<QFileDialog> dialog(CreateFileDialog(DialogParent(owner)));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    fileName_ = dialog->selectedFiles().constFirst();
    // A selected filter that is not in the list leaves FilterIndex as it was.
    const int index = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
    if (index >= 0)
        filterIndex_ = index + 1;
    return true;
}
