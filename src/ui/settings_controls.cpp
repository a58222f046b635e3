#include "ui/settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/main_window_widgets.h"

namespace vv {

namespace {

// The control of each field the controls hold, in file order.
struct ControlSlot {
  SettingField field;
  QLineEdit* MainWindowWidgets::*edit = nullptr;
  QCheckBox* MainWindowWidgets::*check = nullptr;
};
constexpr ControlSlot kControlSlots[] = {
    {SettingField::ra, &MainWindowWidgets::Edit1},
    {SettingField::dec, &MainWindowWidgets::Edit2},
    {SettingField::width, &MainWindowWidgets::Edit3},
    {SettingField::height, &MainWindowWidgets::Edit4},
    {SettingField::supplementDir, &MainWindowWidgets::Edit6},
    {SettingField::dataDir, &MainWindowWidgets::Edit7},
    {SettingField::resultFile, &MainWindowWidgets::Edit8},
    {SettingField::northArrow, nullptr, &MainWindowWidgets::north_arrow},
    {SettingField::showPicture, nullptr, &MainWindowWidgets::showpicture},
    {SettingField::dssPolynom, nullptr, &MainWindowWidgets::dsspolynom},
    {SettingField::promptCd, nullptr, &MainWindowWidgets::prompt_CD},
    {SettingField::autoAdjust, nullptr, &MainWindowWidgets::auto_adjust},
    {SettingField::useDatamin, nullptr, &MainWindowWidgets::use_datamin},
};

const ControlSlot* controlOf(SettingField field) {
  for (const ControlSlot& c : kControlSlots)
    if (c.field == field) return &c;
  return nullptr;
}

// The settings file holds the bytes of the texts as the system's encoding
// has them.
QString fromBytes(const std::string& bytes) { return QString::fromLocal8Bit(bytes); }
std::string toBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

void readControlSettings(const MainWindowWidgets& ui, Settings& s) {
  for (const ControlSlot& c : kControlSlots) {
    const SettingSlot& slot = settingSlotOf(c.field);
    if (c.edit) s.*slot.text = toBytes((ui.*c.edit)->text());
    if (c.check) s.*slot.ticked = (ui.*c.check)->isChecked();
  }
  s.subsampleIndex = ui.combobox1->currentIndex();
  s.sourceIndex = ui.source_selection->currentIndex();
}

void ControlSettingsSink::setText(SettingField field, const std::string& text) {
  if (const ControlSlot* c = controlOf(field); c && c->edit)
    (ui_.*c->edit)->setText(fromBytes(text));
}

void ControlSettingsSink::setNumber(SettingField field, int value) {
  if (field != SettingField::subsampleIndex) {
    windowNumber_(field, value);
    return;
  }
  QComboBox* box = ui_.combobox1;
  box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

void ControlSettingsSink::setTicked(SettingField field, bool ticked) {
  if (const ControlSlot* c = controlOf(field); c && c->check) (ui_.*c->check)->setChecked(ticked);
}

}  // namespace vv
