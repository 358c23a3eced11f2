-- Demo shop: payment types with their NFC-e codes (tPag), the cash-book accounts the sale, the
-- register and the card postings use, the card machines (the TEF client's PIN pad and a
-- stand-alone terminal) and each brand's fees on them.
INSERT IGNORE INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES
  ('01', 'DINHEIRO', 'N', '1'),
  ('03', 'CARTAO DE CREDITO', 'S', '3'),
  ('04', 'CARTAO DE DEBITO', 'N', '4'),
  ('05', 'CREDIARIO DA LOJA', 'S', '5'),
  ('06', 'PIX', 'N', '17'),
  ('07', 'VALE ALIMENTACAO', 'N', '10');

INSERT IGNORE INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES
  ('1.01', 'VENDAS', 'L', 'C', 0),
  ('1.02', 'SUPRIMENTO DE CAIXA', 'L', 'C', 1),
  ('2.01', 'SANGRIA DE CAIXA', 'L', 'D', 1),
  ('2.02', 'TAXAS DE CARTAO', 'L', 'D', 0),
  ('2.03', 'ESTORNO DE VENDAS', 'L', 'D', 0),
  ('2.04', 'DESPESAS DIVERSAS', 'L', 'D', 0),
  ('1.03', 'SOBRA NO BATIMENTO DE CAIXA', 'L', 'C', 0),
  ('2.05', 'FALTA NO BATIMENTO DE CAIXA', 'L', 'D', 0);
-- The accounts of the counter's freight, third parties' commissions and technical reserve (RT).
INSERT IGNORE INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES
  ('2.06', 'FRETES', 'L', 'D', 0),
  ('2.07', 'COMISSOES DE TERCEIROS', 'L', 'D', 0),
  ('2.08', 'RESERVA TECNICA', 'L', 'D', 0);

INSERT IGNORE INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira, adquirente, serial, codigoEstabelecimento, ChaveRequisicao, tpMaquineta) VALUES
  (1, 'PINPAD DO CAIXA (TEF)', NULL, 'REDE DEMO', 'PINPAD-0001', '00000000', NULL, 0),
  (2, 'MAQUININHA AVULSA', NULL, 'ADQUIRENTE DEMO', 'POS-0002', '00000001', NULL, 0);

-- Brands by their NFC-e codes: 1 Visa, 2 Mastercard, 3 American Express, 6 Elo, 7 Hipercard.
INSERT IGNORE INTO bandeiras_taxas (idBandeirasTaxas, idMaquinetaPOS, idBandeira, debito, vale, cred01, cred02, cred03, cred04, cred05,
  cred06, cred07, cred08, cred09, cred10, cred11, cred12, cred13) VALUES
  (1, 1, 1, 1.19, 3.5, 2.49, 3.19, 3.49, 3.79, 4.09, 4.39, 4.69, 4.99, 5.29, 5.59, 5.89, 6.19, 6.49),
  (2, 1, 2, 1.19, 3.5, 2.49, 3.19, 3.49, 3.79, 4.09, 4.39, 4.69, 4.99, 5.29, 5.59, 5.89, 6.19, 6.49),
  (3, 1, 3, 1.49, 3.5, 3.29, 3.89, 4.19, 4.49, 4.79, 5.09, 5.39, 5.69, 5.99, 6.29, 6.59, 6.89, 7.19),
  (4, 1, 6, 1.39, 3.5, 2.89, 3.49, 3.79, 4.09, 4.39, 4.69, 4.99, 5.29, 5.59, 5.89, 6.19, 6.49, 6.79),
  (5, 1, 7, 1.39, 3.5, 2.89, 3.49, 3.79, 4.09, 4.39, 4.69, 4.99, 5.29, 5.59, 5.89, 6.19, 6.49, 6.79),
  (6, 2, 1, 1.69, 3.9, 2.99, 3.69, 3.99, 4.29, 4.59, 4.89, 5.19, 5.49, 5.79, 6.09, 6.39, 6.69, 6.99),
  (7, 2, 2, 1.69, 3.9, 2.99, 3.69, 3.99, 4.29, 4.59, 4.89, 5.19, 5.49, 5.79, 6.09, 6.39, 6.69, 6.99),
  (8, 2, 6, 1.89, 3.9, 3.39, 3.99, 4.29, 4.59, 4.89, 5.19, 5.49, 5.79, 6.09, 6.39, 6.69, 6.99, 7.29);
