// The main window's controls and menu items, named as in the window layout.
// The window holds them privately; its own files reach them through the
// window, tests through MainWindowTestAccess.
#pragma once

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;

namespace vv {

struct MainWindowWidgets {
  // --- Controls.
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
         *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
         *Label10 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
  QLabel *Labelserver = nullptr, *Labelclient = nullptr, *error_get_it = nullptr;
  // What went wrong with an online request and where, along the window's foot.
  QLabel* error_words = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
            *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr;
  QComboBox* combobox1 = nullptr;
  QComboBox* source_selection = nullptr;
  QScrollBar *background = nullptr, *brightness = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox *north_arrow = nullptr, *showpicture = nullptr, *dsspolynom = nullptr,
            *prompt_CD = nullptr, *auto_adjust = nullptr, *use_datamin = nullptr;

  // --- Menu items (created by Tmainwindow::buildMainMenu).
  QAction *LoadFITSfile1 = nullptr, *SaveasBMP1 = nullptr, *Saveas8bitFITS1 = nullptr,
          *Saveas8bitFITSfileadjusted = nullptr, *Convertallfiles8bitFITS1 = nullptr,
          *ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1 = nullptr,
          *ConvertallFITStoBMP1 = nullptr, *Savesetting1 = nullptr, *Exit1 = nullptr,
          *About1 = nullptr, *AboutDSS1 = nullptr, *AboutDDEcontrol1 = nullptr,
          *Aboutplatesolution1 = nullptr, *ShowFITSheader1 = nullptr, *FindObject1 = nullptr;
  // The View menu: the coordinate overlay and the finder chart.
  QAction *Grid1 = nullptr, *Compass1 = nullptr, *TargetMarker1 = nullptr,
          *SaveFinderChart1 = nullptr;
  // "Instrument field": "None", then the instruments of instruments.conf (the
  // name in each item's data); the submenu is shown while a picture is.
  QAction* InstrumentFieldMenu1 = nullptr;
  QActionGroup* InstrumentField1 = nullptr;

  // --- Conveniences beside the layout's items (main_window_menu.cpp, ui/recent_files_menu.h):
  // the recent-files submenu of "&File" and "All header cards..." of "&Help".
  QMenu* RecentFiles1 = nullptr;
  QAction* AllHeaderCards1 = nullptr;
  // The status line: what the image window reads under the pointer.
  QLabel* statusLine = nullptr;
};

}  // namespace vv
