INSERT IGNORE INTO caixas (idCaixa, descricao) VALUES (1, 'CAIXA 01'), (2, 'CAIXA 02'), (99, 'CAIXA CENTRAL');
