// Identifiers of the module's dialog templates and their controls. Plain
// defines: the resource compiler reads this file too.
#ifndef TARVEK_UI_RESOURCE_H
#define TARVEK_UI_RESOURCE_H

#define IDD_WAIT_WINDOW 6000
#define IDC_WAIT_TEXT 6000

#define IDD_PROGRESS 6001
#define IDC_PROGRESS_BAR 6001
#define IDC_PROGRESS_TEXT 6002
#define IDC_PROGRESS_CANCEL 6003

#endif
