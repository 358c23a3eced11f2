#pragma once

// The program carries the NF-e 4.00 schemas built in (from schemas/nfe-4.00) and writes them into
// fis::PastaSchemasInstalados() at start: a file missing or different from the built-in one is
// written again, other files in the folder are left alone. Raises EMavoError naming what failed.
void InstalarSchemasNFe();
