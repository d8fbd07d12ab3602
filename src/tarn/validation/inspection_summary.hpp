#pragma once
/// The summaries of one run's inspections, handed to the rule collection.

#include "tarn/color/graphics.hpp"
#include "tarn/color/icc_based.hpp"
#include "tarn/color/xobjects.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/fonts/summary.hpp"
#include "tarn/interactive/actions.hpp"
#include "tarn/interactive/annotations.hpp"
#include "tarn/interactive/forms.hpp"
#include "tarn/fonts/unicode_names.hpp"
#include "tarn/structure/document_features.hpp"
#include "tarn/syntax/header.hpp"
#include "tarn/syntax/object_limits.hpp"
#include "tarn/syntax/stream_safety.hpp"

namespace tarn {

/// One summary per inspector; an inspector that did not run leaves its
/// empty default. It grows with each inspection subsystem.
struct InspectionSummary {
    DocumentFeatureSummary document_features;
    ContentExecutionSummary content;
    FontEmbeddingSummary font_embedding;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    AnnotationSummary annotations;
    ActionSummary actions;
    FormSummary forms;
    ObjectLimitsSummary object_limits;
    StreamSafetySummary stream_safety;
    UnicodeNameSummary unicode_names;
    HeaderSummary header;
};

}  // namespace tarn
