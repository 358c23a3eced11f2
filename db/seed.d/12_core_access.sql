-- Demo operator: login "demo", password "demo" (privileged: every right).
INSERT IGNORE INTO acesso_operadores (idOperador, nomeExibicao, login, senha, email, operadorMaster, tipo, idGrupoOperadores,
  keyUsers, dataExpiracao, userExpired, userDaySun, status)
VALUES (1, 'DEMONSTRACAO', 'demo', 'pbkdf2-sha256$30000$1+WVHBHRHGYBovobcqukyA==$FJtPv8FzEGhgvkWH4dYLxNw7HAEExxczH1u94YmLZjU=', 'demo@mavopdv.local', 1, 'U', NULL,
  'd53e70e5bc69606ec56eb3d67f9666dc21359ff3efaec7f0843dbbc22681a4c8', NULL, 0, 0, 0);
INSERT IGNORE INTO setores (idSetor, nome) VALUES (1, 'CAIXA');
INSERT IGNORE INTO setores_por_operador (idOperador, idSetor, idPessoa, senhaMobile, processos, liberaDesconto, liberaCliente)
VALUES (1, 1, NULL, NULL, 0, 1, 1);
