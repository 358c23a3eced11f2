-- What the counter-sale window reads of the customers besides the sale records: the discount
-- percentage a customer gets at the counter, proposed when the sale is closed.

CREATE TABLE IF NOT EXISTS pessoas (idPessoa INT NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE pessoas ADD COLUMN IF NOT EXISTS `pDesconto` DOUBLE NULL;
