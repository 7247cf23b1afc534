/*
 * Compiles the LiteralId graph here, matching the header's extern template declaration.
 */
#include "knowledge_graph/knowledge_graph.hpp"

namespace corvane {

template class BasicKnowledgeGraph<LiteralId>;

}  // namespace corvane
