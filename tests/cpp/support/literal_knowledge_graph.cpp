/*
 * Compiles the literal graph once, for the header's extern template declaration.
 */
#include "support/literal_knowledge_graph.hpp"

namespace corvane {

template class BasicKnowledgeGraph<Literal>;

}  // namespace corvane
