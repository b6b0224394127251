#include "main/process_search.hpp"

namespace cli {

// Placeholder until matching and output land: nothing matches.
SearchResult processSearch(std::string_view, const document::DocNode*) { return {}; }

}  // namespace cli
