#pragma once

// The interface kit in one include: theme, texts, tags, form fields, containers, dialogs,
// notices and the moving elements.
#include "shell/guide_anchor.h"
#include "shell/kit_buttons.h"
#include "shell/kit_date.h"
#include "shell/kit_dialog.h"
#include "shell/kit_field_frame.h"
#include "shell/kit_fields.h"
#include "shell/kit_forms.h"
#include "shell/kit_icons.h"
#include "shell/kit_panel.h"
#include "shell/kit_text.h"
#include "shell/kit_toast.h"
#include "shell/motion.h"
#include "shell/motion_hover_card.h"
#include "shell/motion_loading.h"
#include "shell/motion_shimmer.h"
#include "shell/motion_transition.h"
#include "shell/theme.h"
#include "shell/theme_tabular.h"
#include "shell/theme_textile.h"
