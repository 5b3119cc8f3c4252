#pragma once

// The interface kit in one include: theme, texts, tags, form fields, containers, dialogs,
// notices and the moving elements.
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "kit/motion_hover_card.h"
#include "kit/motion_loading.h"
#include "kit/motion_shimmer.h"
#include "kit/motion_transition.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "kit/theme_textile.h"
