-- Demo shop: the counters' registers and the central register that supplies and withdrawals go to and from
-- (a register like the others, so "Caixa Padrão Suprimento/Sangria" lists it).
INSERT IGNORE INTO caixas (idCaixa, descricao, tipo) VALUES (1, 'CAIXA 01', 'C'), (2, 'CAIXA 02', 'C'), (99, 'CAIXA CENTRAL', 'C');
