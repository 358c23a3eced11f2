#pragma once
// The code tables the NF-e model stores (shared ones and the NF-e-only ones).
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"
