// Identifiers of Tolvex's own resource strings.
#pragma once

#define IDS_HOME_PAGE 100
#define IDS_CONTACT_LINE1 101
#define IDS_CONTACT_LINE2 102
