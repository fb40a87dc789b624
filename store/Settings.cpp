/*
 * Moves settings between the file and plain values. Reading and saving both take section and key
 * names from the constants in `keys`, so the two sides stay matched, and each key's default goes
 * along with the read. Numbers are kept as stored; the accessors of Settings interpret them on
 * use. Saving goes entry by entry, then runs the caller's list step, then flushes.
 */
#include "store/Settings.h"

#include "base/SysUtils.h"

namespace store {

std::string BasePath(const std::string& exeName) { return ChangeFileExt(exeName, ""); }

std::string SettingsFilePath(const std::string& basePath) { return basePath + ".INI"; }

std::string keys::LegacyPathKey(int n) { return "File_" + IntToStr(n); }

int32_t Read(const TIniFile& ini, const IntegerKey& key) {
    return ini.ReadInteger(key.section, key.key, key.defaultValue);
}

std::string Read(const TIniFile& ini, const TextKey& key) {
    return ini.ReadString(key.section, key.key, key.defaultValue);
}

// Multiplied unsigned because signed overflow is undefined: a count of 20 gives 2000, while
// 30000000 wraps round to -1294967296.
int32_t Settings::IntervalMilliseconds() const { return static_cast<int32_t>(static_cast<uint32_t>(timeCount) * 100u); }

Settings ReadSlideshowSettings(const TIniFile& ini) {
    Settings settings;
    settings.timeCount = Read(ini, keys::TimeCount);
    settings.fileCount = Read(ini, keys::LegacyCount);
    settings.sizeMode = Read(ini, keys::SizeMode);
    settings.backColorText = Read(ini, keys::BackColor);
    settings.groupName = Read(ini, keys::GroupName);
    settings.autoRotate = Read(ini, keys::AutoRotate);
    settings.monitors = Read(ini, keys::Monitors);
    settings.matchShape = Read(ini, keys::MatchShape);
    settings.order = Read(ini, keys::Order);
    settings.fade = Read(ini, keys::Fade);
    settings.motion = Read(ini, keys::Motion);
    settings.folderEntries = Read(ini, keys::FolderEntries);
    settings.caption = Read(ini, keys::Caption);
    return settings;
}

int FadeChoiceIndex(int32_t tenths) {
    for (size_t i = 0; i < std::size(kFadeChoices); ++i)
        if (kFadeChoices[i] == tenths) return static_cast<int>(i);
    return -1;
}

int32_t FadeChoiceTenths(int index, int32_t kept) {
    // Together with FadeChoiceIndex this preserves a time that is not offered: a stored 7 gives
    // index -1, which comes back here as the kept 7, while 10 gives index 2 and comes back as 10.
    if (index < 0 || static_cast<size_t>(index) >= std::size(kFadeChoices)) return kept;
    return kFadeChoices[index];
}

void SaveDialogSettings(TIniFile& ini, const DialogValues& values, const std::function<void()>& saveShownList) {
    try {
        ini.WriteInteger(keys::TimeCount.section, keys::TimeCount.key, values.timeCount);
        ini.WriteInteger(keys::SizeMode.section, keys::SizeMode.key, values.sizeIndex);
        ini.WriteString(keys::BackColor.section, keys::BackColor.key, ColorToString(values.backColor));
        ini.WriteString(keys::GroupName.section, keys::GroupName.key, values.groupName);
        ini.WriteInteger(keys::AutoRotate.section, keys::AutoRotate.key, values.autoRotate ? 1 : 0);
        ini.WriteInteger(keys::Monitors.section, keys::Monitors.key, values.monitorsIndex);
        ini.WriteInteger(keys::MatchShape.section, keys::MatchShape.key, values.matchShape ? 1 : 0);
        ini.WriteInteger(keys::Order.section, keys::Order.key, values.orderIndex);
        ini.WriteInteger(keys::Fade.section, keys::Fade.key, values.fade);
        ini.WriteInteger(keys::Motion.section, keys::Motion.key, values.motion);
        ini.WriteInteger(keys::FolderEntries.section, keys::FolderEntries.key, values.folderEntries ? 1 : 0);
        ini.WriteInteger(keys::Caption.section, keys::Caption.key, values.caption);
        // An empty function is allowed and skipped, as calling it would throw. Inside the try, so
        // a failing list still leaves the entries above to be flushed.
        if (saveShownList) saveShownList();
    } catch (...) {
        try {
            ini.UpdateFile();
        } catch (const Exception&) {
            // the error already on its way is the one to report
        }
        // The inner handler has finished by now, so this rethrows the error from the writes, not
        // one from UpdateFile.
        throw;
    }
    // Outside the try, so a failing flush reaches the caller directly and is not attempted twice.
    ini.UpdateFile();
}

}  // namespace store
