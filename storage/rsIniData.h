#pragma once

// The INI text back-end: writes a storage's sections and typed keys as INI
// text and reads such text back. Value forms: "quoted" strings, text: escapes
// for strings with control bytes, hex: byte blocks, numbers, True/False,
// curr:, date:, fxdate:, int64: and point: values.

#include "storage/rsStorage.h"

#include <string>
#include <string_view>
#include <vector>

using TrsIniCompactOptions = unsigned;
constexpr TrsIniCompactOptions coHexStr = 1u << 0;

class TrsIniData : public TrsStreamData
{
    Q_OBJECT
public:
    explicit TrsIniData(QObject* parent = nullptr);
    ~TrsIniData() override;

    TrsIniCompactOptions CompactOptions() const { return compactOptions_; }
    void SetCompactOptions(TrsIniCompactOptions options) { compactOptions_ = options; }
    // Text written around the key body; the line "%BODY%" marks its place.
    const std::vector<std::string>& Template() const { return template_; }
    void SetTemplate(const std::vector<std::string>& lines) { template_ = lines; }
    bool IsTemplateStored() const;
    bool FixedDateTimeFormat() const { return fixedDateTimeFormat_; }
    void SetFixedDateTimeFormat(bool fixed) { fixedDateTimeFormat_ = fixed; }

    // Parses INI text into the attached storage. Values that do not convert
    // raise EConvertError; keys read before them stay.
    void LoadFromStream(TStream& stream) override;
    // Writes the whole attached storage as INI text.
    void SaveToStream(TStream& stream) override;

    static std::string EncodeText(const std::string& text);
    static std::string DecodeText(const std::string& text);
    static bool HasControlChars(const std::string& text);
    // The text of one value as the writer puts it after "name=".
    std::string ValueText(const std::string& keyName, const TrsKeyValue& value);

private:
    TrsIniCompactOptions compactOptions_ = 0;
    std::vector<std::string> template_{"%BODY%"};
    bool fixedDateTimeFormat_ = false;

    void ParseText(std::string_view text, size_t position, TrsBulkWriter& writer);
    void StoreValue(std::string_view text, size_t& next, size_t valueStart, const std::string& name,
                    const std::string& value, TrsBulkWriter& writer);
    // The value's text as a typed value; false when it stores nothing.
    bool ReadValue(std::string_view text, size_t& next, size_t valueStart, const std::string& value,
                   TrsKeyWrapper& out);
};
